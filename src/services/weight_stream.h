#pragma once
// The live weight stream: a thread of its own polls the first listed scale for its weight and hands
// every reading or failure to a receiver.

#include <cstddef>
#include <string>
#include <vector>

class command_context;

// The receiver of the stream; called on the stream's thread.
class WeightInterface {
public:
    virtual ~WeightInterface() = default;
    virtual void weight_changed(int weight, int second_value, std::vector<std::byte> extra) = 0;
    virtual void weight_error(std::string text) = 0;
};

// The receiver the driver installs: every reading and failure goes to the log.
class LoggingWeightInterface : public WeightInterface {
public:
    void weight_changed(int weight, int second_value, std::vector<std::byte> extra) override;
    void weight_error(std::string text) override;
};

namespace services {
// -33: installs a new logging receiver, then starts the stream (0, or -2 when one runs or no scale is listed).
int start_get_weight(command_context& c);
// -34: stops the stream and returns once its thread has ended.
int stop_get_weight(command_context& c);
}  // namespace services
