/* Does a reply from a socket bound to 127.0.0.N reach its client? Sockets only, no library code.
 * Built for Windows (run under wine) and for Linux, one line per case; the exit status is 1 when a
 * reply did not arrive. Under wine 8 a connected UDP socket never receives the reply from 127.0.0.2,
 * while an unconnected one does, and so does every case on Linux:
 *   x86_64-w64-mingw32-gcc -o loopback_replies.exe loopback_replies.c -lws2_32 && wine64 loopback_replies.exe
 *   gcc -o loopback_replies loopback_replies.c && ./loopback_replies */
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
typedef DWORD wait_time;
#define WAIT_1S 1000
#define last_error() WSAGetLastError()
#else
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
typedef int SOCKET;
typedef struct timeval wait_time;
#define WAIT_1S {1, 0}
#define last_error() errno
#define closesocket close
#endif
#include <stdio.h>

/* Binds `server` to host and a free port, which it returns; `client` waits at most a second to read. */
static struct sockaddr_in serve_on(const char* host, SOCKET server, SOCKET client, int stream) {
    struct sockaddr_in at = {0};
    socklen_t len = sizeof at;
    wait_time wait = WAIT_1S;
    at.sin_family = AF_INET;
    inet_pton(AF_INET, host, &at.sin_addr);
    bind(server, (struct sockaddr*)&at, sizeof at);
    if (stream) listen(server, 1);
    getsockname(server, (struct sockaddr*)&at, &len);
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, (const char*)&wait, sizeof wait);
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, (const char*)&wait, sizeof wait);
    return at;
}

static int udp_case(const char* host, int connected) {
    SOCKET server = socket(AF_INET, SOCK_DGRAM, 0), client = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in at = serve_on(host, server, client, 0), from;
    socklen_t len;
    int ok = 0;
    char buf[16];
    if (connected) {
        connect(client, (struct sockaddr*)&at, sizeof at);
        send(client, "ping", 4, 0);
    } else {
        sendto(client, "ping", 4, 0, (struct sockaddr*)&at, sizeof at);
    }
    len = sizeof from;
    int got = recvfrom(server, buf, sizeof buf, 0, (struct sockaddr*)&from, &len);
    if (got == 4) {
        char src[32];
        inet_ntop(AF_INET, &from.sin_addr, src, sizeof src);
        sendto(server, "pong", 4, 0, (struct sockaddr*)&from, len);
        got = recv(client, buf, sizeof buf, 0);
        ok = got == 4;
        printf("udp %s%s: request from %s:%d, %s (%d)\n", connected ? "connected " : "", host, src, ntohs(from.sin_port), ok ? "reply arrived" : "no reply", ok ? 0 : last_error());
    } else {
        printf("udp %s%s: request lost (%d)\n", connected ? "connected " : "", host, last_error());
    }
    closesocket(server);
    closesocket(client);
    return ok;
}

static int tcp_case(const char* host) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0), client = socket(AF_INET, SOCK_STREAM, 0), conn;
    struct sockaddr_in at = serve_on(host, listener, client, 1);
    int ok = 0;
    char buf[16];
    if (connect(client, (struct sockaddr*)&at, sizeof at) != 0) {
        printf("tcp %s: connect failed (%d)\n", host, last_error());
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
#ifdef _WIN32
    WSADATA w;
    WSAStartup(MAKEWORD(2, 2), &w);
#endif
    int ok = udp_case("127.0.0.1", 0) & udp_case("127.0.0.2", 0) & udp_case("127.0.0.1", 1) & udp_case("127.0.0.2", 1) &
             tcp_case("127.0.0.1") & tcp_case("127.0.0.2");
#ifdef _WIN32
    WSACleanup();
#endif
    return ok ? 0 : 1;
}
