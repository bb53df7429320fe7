/* Does a reply from a socket bound to 127.0.0.N reach its client?  Winsock only, no library code.
 * Prints one line per case: "udp 127.0.0.2 ok" or "udp 127.0.0.2 no reply (...)". */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <stdio.h>

static int udp_case(const char* host) {
    SOCKET server = socket(AF_INET, SOCK_DGRAM, 0), client = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in at = {0}, from;
    int len = sizeof at, ok = 0;
    DWORD wait = 1000;
    char buf[16];
    at.sin_family = AF_INET;
    inet_pton(AF_INET, host, &at.sin_addr);
    bind(server, (struct sockaddr*)&at, sizeof at);
    getsockname(server, (struct sockaddr*)&at, &len);
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, (const char*)&wait, sizeof wait);
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, (const char*)&wait, sizeof wait);
    sendto(client, "ping", 4, 0, (struct sockaddr*)&at, sizeof at);
    len = sizeof from;
    int got = recvfrom(server, buf, sizeof buf, 0, (struct sockaddr*)&from, &len);
    if (got == 4) {
        char src[32];
        inet_ntop(AF_INET, &from.sin_addr, src, sizeof src);
        sendto(server, "pong", 4, 0, (struct sockaddr*)&from, len);
        got = recv(client, buf, sizeof buf, 0);
        ok = got == 4;
        printf("udp %s: request from %s:%d, %s (%d)\n", host, src, ntohs(from.sin_port), ok ? "reply arrived" : "no reply", ok ? 0 : WSAGetLastError());
    } else {
        printf("udp %s: request lost (%d)\n", host, WSAGetLastError());
    }
    closesocket(server);
    closesocket(client);
    return ok;
}

static int tcp_case(const char* host) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0), client = socket(AF_INET, SOCK_STREAM, 0), conn;
    struct sockaddr_in at = {0};
    int len = sizeof at, ok = 0;
    DWORD wait = 1000;
    char buf[16];
    at.sin_family = AF_INET;
    inet_pton(AF_INET, host, &at.sin_addr);
    bind(listener, (struct sockaddr*)&at, sizeof at);
    listen(listener, 1);
    getsockname(listener, (struct sockaddr*)&at, &len);
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, (const char*)&wait, sizeof wait);
    if (connect(client, (struct sockaddr*)&at, sizeof at) != 0) {
        printf("tcp %s: connect failed (%d)\n", host, WSAGetLastError());
    } else {
        conn = accept(listener, NULL, NULL);
        send(conn, "pong", 4, 0);
        ok = recv(client, buf, sizeof buf, 0) == 4;
        printf("tcp %s: %s\n", host, ok ? "reply arrived" : "no reply");
        closesocket(conn);
    }
    closesocket(listener);
    closesocket(client);
    return ok;
}

int main(void) {
    WSADATA w;
    WSAStartup(MAKEWORD(2, 2), &w);
    int ok = udp_case("127.0.0.1") & udp_case("127.0.0.2") & tcp_case("127.0.0.1") & tcp_case("127.0.0.2");
    WSACleanup();
    return ok ? 0 : 1;
}
