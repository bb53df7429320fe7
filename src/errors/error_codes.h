#pragma once
// Result codes the library produces itself; the scale's own status codes (110 and up) pass through.

#include "protocol/types.h"

namespace err {
constexpr ErrorType ok = 0;
constexpr ErrorType no_connection = -1;
constexpr ErrorType busy = -2;
constexpr ErrorType device_unresponsive = -3;
constexpr ErrorType file_done = -4;
constexpr ErrorType file_failed = -5;
constexpr ErrorType file_sent_result_unknown = -6;
constexpr ErrorType missing_param = -7;
constexpr ErrorType wrong_type = -8;
constexpr ErrorType stopped = -9;
constexpr ErrorType bad_length = -101;
constexpr ErrorType no_stx = -102;
constexpr ErrorType size_mismatch = -103;
constexpr ErrorType bad_value = -104;
constexpr ErrorType bad_hash = -105;
constexpr ErrorType bad_group_code_mode = -106;
constexpr ErrorType scale_protocol_newer = -107;
constexpr ErrorType scale_protocol_older = -108;
constexpr ErrorType ip_already_listed = -109;
constexpr ErrorType not_for_group_mode = -110;
constexpr ErrorType broadcast_error = -111;
constexpr ErrorType file_received = -112;
constexpr ErrorType incorrect_file = -113;
constexpr ErrorType recognition_in_process = -114;
constexpr ErrorType unexpected = -1000;
// Scale status codes the library itself relies on.
constexpr ErrorType unknown_command = 120;
constexpr ErrorType invalid_password = 122;
constexpr ErrorType in_progress = 172;
}  // namespace err
