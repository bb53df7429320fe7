// The list of scales, connect and disconnect, the connection mode and the root folder.

#include <algorithm>
#include <filesystem>
#include <mutex>

#include <boost/asio/io_context.hpp>

#include "core/command_context.h"
#include "core/command_ids.h"
#include "core/device.h"
#include "core/param_ids.h"
#include "errors/error_codes.h"
#include "log/logger.h"
#include "transport/kept_open_tcp_client.h"
#include "utils/device_utils.h"

namespace {
// The three string inputs that every new scale needs; Protocol is optional and is read separately.
const std::vector<ParamType> scale_params = {param::Ip, param::Port, param::AdminPassword};
}

int device::add_ip_to_list() {
    // The first missing input ends the call with missing_param, and only that one is logged.
    for (ParamType p : scale_params)
        if (!checkParamInMap(p, input_params_, DataType::String, true)) return err::missing_param;

    std::wstring ip, port, password;
    if (int r = get_string_param(param::Ip, input_params_, ip)) return r;
    if (int r = get_string_param(param::Port, input_params_, port)) return r;
    if (int r = get_string_param(param::AdminPassword, input_params_, password)) return r;
    int protocol = 0;
    // A missing or non-int Protocol falls back to 0, which is UDP.
    if (get_int_param(param::Protocol, input_params_, protocol) != err::ok) protocol = 0;

    scale_connect_data entry{device_utils::str(ip), device_utils::str(port), device_utils::str(password), protocol, {}};
    // An address already listed is refused before anything is added.
    for (const auto& listed : ip_list_)
        if (listed.ip == entry.ip) return err::ip_already_listed;
    // A password of any other length is still accepted; only this warning marks it.
    if (password.size() != 4)
        Logger::w("'add_ip_to_list' the password of " + entry.ip + " is not four characters long: zero bytes are sent in its place");
    {
        std::lock_guard<std::mutex> lock(scale_list_mutex_);
        ip_list_.push_back(std::move(entry));
    }
    Logger::i("'add_ip_to_list' ip_address_list size = " + std::to_string(ip_list_.size()));
    return err::ok;
}

int device::clear_ip_list() {
    {
        std::lock_guard<std::mutex> lock(scale_list_mutex_);
        ip_list_.clear();
    }
    Logger::i("clear_ip_list ip_address_list size = " + std::to_string(ip_list_.size()));
    return err::ok;
}

// The steps run in this order. A given timeout is validated. A complete new scale replaces the
// list, and the timeout is stored. When kept-open mode is on, connections are opened. Every scale
// is then probed with the protocol version command. Only after that probe succeeds are old results
// dropped and serial numbers fetched.
int device::connect() {
    try {
        Logger::i("'connect' start");
        int timeout = 0;
        const bool given_timeout = get_int_param(param::ConnectTimeout, input_params_, timeout) == err::ok;
        // Below a second every exchange would fail at once: refuse it before anything changes.
        if (given_timeout && timeout < 1) {
            Logger::e("'connect' ConnectTimeout must be at least 1 second, not " + std::to_string(timeout));
            return err::bad_value;
        }
        // all_of stops at the first missing parameter, so at most one not-found warning is logged.
        const bool all_present = std::all_of(scale_params.begin(), scale_params.end(), [this](ParamType p) {
            return checkParamInMap(p, input_params_, DataType::String, true);
        });
        if (all_present) {
            // Check the new scale's parameters before the old list is given up.
            std::wstring text;
            // Only the read results matter here: a wrong kind returns its code while the old list
            // is still intact.
            for (ParamType p : scale_params)
                if (int r = get_string_param(p, input_params_, text)) return r;
            clear_ip_list();
        }
        // With no complete new scale and an empty list, add_ip_to_list still runs and reports
        // which input is missing.
        if (ip_list_.empty()) {
            if (int r = add_ip_to_list()) return r;
        }
        // A timeout given without a new scale applies to the scales already listed.
        if (given_timeout) {
            std::lock_guard<std::mutex> lock(scale_list_mutex_);
            timeout_ = timeout;
        }

        if (kept_open_) {
            disconnect();
            for (const auto& scale : ip_list_) {
                // Kept-open mode needs TCP for every scale. A single UDP entry fails the whole
                // connect and records no_connection for that address.
                if (scale.protocol != 1) {
                    Logger::e("UDP not support permanent connection!");
                    store_result(scale.ip, err::no_connection);
                    disconnect();  // nothing half-open stays behind a failed connect
                    return err::no_connection;
                }
            }
            // Every connection is started first, then all of them are opened together.
            kept_open_io_ = std::make_shared<boost::asio::io_context>();
            for (const auto& scale : ip_list_) {
                auto client = std::make_shared<kept_open_tcp_client>(*kept_open_io_, scale.ip, scale.port, std::chrono::seconds(timeout_), true);
                // Stored under the address before its connect starts, so a client whose
                // open_connection throws still stays in the map.
                kept_open_clients_[scale.ip] = client;
                try {
                    client->open_connection();
                } catch (const std::exception& e) {
                    Logger::e(std::string("'open_connection' error: ") + e.what());
                } catch (...) {
                    Logger::e("'open_connection' error");
                }
            }
            // Blocks until the context has no more queued work.
            kept_open_io_->run();
        }

        // The protocol version command serves as the reachability probe. On failure the list is
        // emptied, so a later connect must give the scale again, and any kept-open connections are
        // closed.
        if (int r = run_handler(cmd::get_tovalen_protocol_version)) {
            clear_ip_list();
            if (kept_open_) disconnect();
            Logger::e("'connect' error=" + std::to_string(r));
            return r;
        }
        // Probe results are dropped first. The serial number result is ignored, so connect
        // succeeds even when no serial is read.
        clear_results();
        run_handler(cmd::get_serial_number);
        return err::ok;
    } catch (const std::exception& e) {
        if (kept_open_) disconnect();
        Logger::e(std::string("'connect' error: ") + e.what());
        return err::unexpected;
    } catch (...) {
        if (kept_open_) disconnect();
        Logger::e("'connect' error");
        return err::unexpected;
    }
}

int device::disconnect() {
    Logger::i("'disconnect' start");
    // Clients first: each closes its socket while its I/O context still exists.
    kept_open_clients_.clear();
    kept_open_io_.reset();
    return err::ok;
}

// Only an existing, open connection is closed; its client stays in the map.
void device::close_kept_open(const std::string& ip) {
    auto client = kept_open_clients_.find(ip);
    if (client == kept_open_clients_.end() || !client->second || !client->second->is_open()) return;
    Logger::e("REQUEST FOR " + ip + ": bad reply frame, the kept-open connection is closed");
    client->second->close_connection();
}

int device::change_driver_connection_type() {
    Logger::i("'change_driver_connection_type' start");
    int value = 0;
    if (get_int_param(param::ConnectionType, input_params_, value) != err::ok) value = 0;
    // Any value other than 0 turns kept-open mode on; a missing value turns it off.
    kept_open_ = value != 0;
    return err::ok;
}

int device::change_driver_root_folder() {
    Logger::i("'change_driver_root_folder' start");
    byte_buffer folder;
    // A missing or wrong-kind DriverRootFolder resets the root to the process's working folder and
    // still returns the getter's error.
    if (int r = get_bytes_array_param(param::DriverRootFolder, input_params_, folder)) {
        root_folder_ = device_utils::parse_byte_array_from_string(std::filesystem::current_path().u8string());
        return r;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(maps_mutex_);
        // The input is removed as soon as it is read, even when the path is then refused.
        input_params_.erase(param::DriverRootFolder);
    }
    // Only a path with a root directory is taken, e.g. "/data"; a relative "data" returns
    // bad_value and leaves the previous root in place.
    if (!std::filesystem::u8path(device_utils::parse_string_from_byte_array(folder)).has_root_directory()) return err::bad_value;
    root_folder_ = folder;
    return err::ok;
}

// Runs one table command with a fresh context. A number not in the table, or a row without a
// handler, gives unknown_command.
int device::run_handler(CommandType number) {
    const command_row* row = find_command(number);
    if (!row || !row->handler) return err::unknown_command;
    command_context c(*this, *row);
    return row->handler(c);
}
