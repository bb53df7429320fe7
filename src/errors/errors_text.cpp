#include "errors/errors_text.h"

std::string errors_text::get_text(ErrorType code) const {
    auto it = texts_.find(code);
    if (it != texts_.end()) return it->second;
    // Status bytes a scale may add later still get a readable line, with the number to look up.
    return fallback_prefix_ + std::to_string(code) + ")";
}

namespace {

template <class T>
std::shared_ptr<errors_text> make_language() {
    return std::make_shared<T>();
}

struct language_row {
    const char* name;
    std::shared_ptr<errors_text> (*make)();
};

const language_row languages[] = {
    {"rus", make_language<errors_text_rus>},
    {"eng", make_language<errors_text_eng>},
    {"zho", make_language<errors_text_zho>},
    {"kaz", make_language<errors_text_kaz>},
    {"kir", make_language<errors_text_kir>},
    {"arm", make_language<errors_text_arm>},
    {"uzb", make_language<errors_text_uzb>},
    {"aze", make_language<errors_text_aze>},
    {"geo", make_language<errors_text_geo>},
};

}  // namespace

std::shared_ptr<errors_text> make_errors_text(const std::string& language) {
    for (const auto& row : languages) {
        // Compared as a whole string: a name with an embedded NUL from Java must not match its prefix.
        if (language == row.name) return row.make();
    }
    return nullptr;
}
