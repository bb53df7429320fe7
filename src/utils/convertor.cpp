#include "utils/convertor.h"

convertor::convertor(const std::vector<wchar_t>& table) {
    // Walking upwards lets the last byte win for a character the table lists more than once.
    for (std::size_t i = 0; i < table.size(); ++i) {
        map_[table[i]] = static_cast<std::byte>(i);
    }
}
