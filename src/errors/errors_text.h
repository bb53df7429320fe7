#pragma once
// Texts of the result codes, one class per language. Immutable after construction.

#include <map>
#include <memory>
#include <string>

#include "base/types.h"

class errors_text {
public:
    virtual ~errors_text() = default;
    // The UTF-8 text of the code, or the language's fallback prefix + code + ")".
    virtual std::string get_text(ErrorType code) const;

protected:
    errors_text(std::map<ErrorType, std::string> texts, std::string fallback_prefix)
        : texts_(std::move(texts)), fallback_prefix_(std::move(fallback_prefix)) {}

private:
    std::map<ErrorType, std::string> texts_;
    std::string fallback_prefix_;
};

class errors_text_eng : public errors_text { public: errors_text_eng(); };
class errors_text_rus : public errors_text { public: errors_text_rus(); };
class errors_text_zho : public errors_text { public: errors_text_zho(); };
class errors_text_kaz : public errors_text { public: errors_text_kaz(); };
class errors_text_kir : public errors_text { public: errors_text_kir(); };
class errors_text_arm : public errors_text { public: errors_text_arm(); };
class errors_text_uzb : public errors_text { public: errors_text_uzb(); };
class errors_text_aze : public errors_text { public: errors_text_aze(); };
class errors_text_geo : public errors_text { public: errors_text_geo(); };

// The language class for a code ("rus", "eng", "zho", "kaz", "kir", "arm", "uzb", "aze", "geo");
// nullptr for anything else (exact, case-sensitive).
std::shared_ptr<errors_text> make_errors_text(const std::string& language);
