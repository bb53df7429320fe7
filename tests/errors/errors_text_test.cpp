/*
 * Tests the per-language error text classes, whose get_text turns a result code into a message or,
 * for a code a language lacks, into its prefix, the number and ")". The code list comes from
 * error_codes.def, and the languages table holds each language's fixed texts, prefix, left-out
 * codes and letter range. texts_of rebuilds the table a language object really holds by probing
 * every code and dropping fallback answers. The tests compare that table with the expected code
 * set, fixed texts, samples, the other languages, itself, UTF-8 validity, letter range and the
 * make_errors_text factory.
 */
#include <gtest/gtest.h>
#include <utf8.h>

#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "errors/errors_text.h"

namespace {

// Every result code the library knows; English words each but -9 (stopped), which it leaves to the fallback.
const std::vector<ErrorType> english_codes = [] {
    std::vector<ErrorType> codes;
    for (ErrorType c : {
// PL_ERROR turns each row of the .def file into its number and a comma, so the include yields a
// braced list; the #undef right after keeps the macro from leaking into later includes.
#define PL_ERROR(number, name) number,
#include "errors/error_codes.def"
#undef PL_ERROR
         })
        if (c != -9) codes.push_back(c);
    return codes;
}();

// Codes next to the table's, which must all read as the fallback.
const std::vector<ErrorType> unlisted_codes = {1,    109,  111,  121,  150,  207,  255,   -10,
                                               -100, -115, -999, -1001, INT_MAX, INT_MIN};

struct language_case {
    const char* name;
    // A factory rather than an object, so each test and helper works on a fresh instance.
    std::shared_ptr<errors_text> (*make)();
    const char* ok;
    const char* no_connection;
    const char* driver_error;
    const char* stopped;  // nullptr: the language has no text for -9
    const char* prefix;
    std::set<ErrorType> missing;  // English codes the language leaves out
    // Both ends are inclusive; a script_from of 0 skips the range check in
    // TextsAreValidUtf8InTheLanguagesScript.
    char32_t script_from, script_to;  // a letter of this range in every text; 0: not checked
};

// Instantiating make<T> gives a plain function pointer that fits language_case::make.
template <class T>
std::shared_ptr<errors_text> make() {
    return std::make_shared<T>();
}

// English must stay first: english() returns front(), and ModuleAndFolderNames finds English by
// that entry's address.
const std::vector<language_case> languages = {
    {"eng", make<errors_text_eng>, "Command completed successful.", "No connection.",
     "Unexpected driver error.", nullptr, "Unknown error (", {}, U'A', U'z'},
    {"rus", make<errors_text_rus>, "Всё прошло успешно.", "Нет связи.", "Ошибка драйвера.",
     "Выполнение команды остановлено.", "Неизвестная ошибка (", {}, 0x0400, 0x04FF},
    {"zho", make<errors_text_zho>, "命令成功完成", "未连接", "意外的驱动错误", nullptr, "未知错误 (", {},
     0x4E00, 0x9FFF},
    {"kaz", make<errors_text_kaz>, "Пәрмен сәтті аяқталды.", "Байланыс жоқ.", "Драйвер қатесі.",
     nullptr, "Белгісіз қате (", {}, 0x0400, 0x04FF},
    {"kir", make<errors_text_kir>, "Буйрук ийгиликтүү аяктады.", "Байланыш жок.",
     "Айдоочунун катасы.", nullptr, "Белгисиз ката (", {}, 0x0400, 0x04FF},
    {"arm", make<errors_text_arm>, "Ամեն ինչ հաջողվեց.", "Կապ չկա.", "Սարքավարի սխալ.", nullptr,
     "Անհայտ սխալ (", {-3, -4, -5}, 0x0531, 0x058F},
    {"uzb", make<errors_text_uzb>, "Barchasi muvaffaqiyatli o'tdi.", "Bog'lanish yo'q.",
     "Driverda xato.", "Buyruq bajarish to'xtatildi.", "Noma'lum xato (", {}, 0, 0},
    {"aze", make<errors_text_aze>, "Hər şey uğurla keçdi.", "Bağlantı yoxdur.", "Sürücü xətası.",
     "Əmr icrası dayandırıldı.", "Naməlum səhv (", {}, 0, 0},
    {"geo", make<errors_text_geo>, "ყველაფრის წარმატებით გადასახადი.", "შეერთება არ არის.",
     "დრაივერის შეცდომა.", "ბრძანების შესრულება შეჩერდება.", "უცნობი შეცდომა (", {}, 0x10D0,
     0x10FF},
};

// For eng and code 150 this gives "Unknown error (150)"; std::to_string keeps the minus sign, so
// -9 gives "Unknown error (-9)".
std::string fallback(const language_case& lang, ErrorType code) {
    return lang.prefix + std::to_string(code) + ")";
}

// For arm this is every English code except -3, -4 and -5, and no -9, because stopped is nullptr.
std::set<ErrorType> expected_codes(const language_case& lang) {
    std::set<ErrorType> codes;
    for (ErrorType c : english_codes)
        if (!lang.missing.count(c)) codes.insert(c);
    if (lang.stopped) codes.insert(-9);
    return codes;
}

// The code -> text table a language object actually holds, read back through get_text.
std::map<ErrorType, std::string> texts_of(const language_case& lang) {
    auto obj = lang.make();
    std::map<ErrorType, std::string> texts;
    std::vector<ErrorType> probe = english_codes;
    probe.push_back(-9);
    for (ErrorType c : probe) {
        std::string t = obj->get_text(c);
        // A text equal to the fallback counts as absent, so a translation spelled exactly like the
        // fallback would look like a missing row.
        if (t != fallback(lang, c)) texts.emplace(c, std::move(t));
    }
    return texts;
}

const language_case& english() { return languages.front(); }

}  // namespace

TEST(ErrorsText, EachLanguageHasExactlyItsCodeSet) {
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.name);
        auto obj = lang.make();
        const auto expected = expected_codes(lang);
        std::vector<ErrorType> probe = english_codes;
        probe.push_back(-9);
        // The unlisted codes include INT_MAX and INT_MIN, so the number formatting is tested at
        // both ends of the range.
        probe.insert(probe.end(), unlisted_codes.begin(), unlisted_codes.end());
        for (ErrorType c : probe) {
            SCOPED_TRACE(c);
            const std::string text = obj->get_text(c);
            if (expected.count(c)) {
                // An expected code must have a real text, neither the fallback nor empty.
                EXPECT_NE(text, fallback(lang, c));
                EXPECT_FALSE(text.empty());
            } else {
                EXPECT_EQ(text, fallback(lang, c));
            }
        }
    }
}

TEST(ErrorsText, FixedTextsAndFallbackPrefixes) {
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.name);
        auto obj = lang.make();
        EXPECT_EQ(obj->get_text(0), lang.ok);
        EXPECT_EQ(obj->get_text(-1), lang.no_connection);
        EXPECT_EQ(obj->get_text(-1000), lang.driver_error);
        // A language without a stopped text must answer -9 with its own fallback.
        EXPECT_EQ(obj->get_text(-9), lang.stopped ? std::string(lang.stopped) : fallback(lang, -9));
    }
    // The fallback spelled out, so that a wrong sign or base in the number shows.
    errors_text_eng eng;
    EXPECT_EQ(eng.get_text(150), "Unknown error (150)");
    EXPECT_EQ(eng.get_text(-9), "Unknown error (-9)");
    // INT_MIN has no positive counterpart, so it shows whether the number is formatted without
    // negating it.
    EXPECT_EQ(eng.get_text(INT_MIN), "Unknown error (-2147483648)");
    EXPECT_EQ(errors_text_arm().get_text(-4), "Անհայտ սխալ (-4)");
    EXPECT_EQ(errors_text_zho().get_text(255), "未知错误 (255)");
}

TEST(ErrorsText, EnglishSample) {
    errors_text_eng eng;
    const std::pair<ErrorType, const char*> rows[] = {
        {110, "Invalid lines count for parameter \"Store Name\"."},
        {124, "Invalid parameter value."},
        {173, "Vistrel is off."},
        {182, "Backup does not contain TovalenScale folder."},
        {199, "Category for product reassignment not found."},
        {206, "Non-zero weight is required for printing."},
        {-2, "The execution of the previous command has not yet been completed."},
        {-6, "The file was sent successfully, but the processing result is unknown."},
        {-102, "Response not contain STX."},
        {-104, "Invalid parameter value."},
        {-108, "Outdated version of the protocol on Scales."},
        {-114, "Recognition in process."},
    };
    // The code is streamed into the failure message so that a failing row names itself.
    for (const auto& [code, text] : rows) EXPECT_EQ(eng.get_text(code), text) << code;
}

TEST(ErrorsText, NoLanguageCopiesAnother) {
    // Catches an English (or neighbouring-language) row left untranslated.
    for (size_t a = 0; a < languages.size(); ++a) {
        const auto ta = texts_of(languages[a]);
        // Starting at a + 1 compares each pair of languages once, and only on codes that both of
        // them hold.
        for (size_t b = a + 1; b < languages.size(); ++b) {
            for (const auto& [code, text] : texts_of(languages[b])) {
                auto it = ta.find(code);
                if (it == ta.end()) continue;
                EXPECT_NE(it->second, text)
                    << languages[a].name << " and " << languages[b].name << " share code " << code;
            }
        }
    }
}

TEST(ErrorsText, TextsAreDistinctWithinALanguage) {
    // Only 124 and -104 mean the same thing; any other repeat is a row under the wrong code.
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.name);
        const auto texts = texts_of(lang);
        std::map<std::string, ErrorType> seen;
        for (const auto& [code, text] : texts) {
            // emplace leaves the first code in place; fresh is false on a repeated text, and
            // it->second then names the earlier code.
            auto [it, fresh] = seen.emplace(text, code);
            if (!fresh) {
                std::set<ErrorType> pair = {it->second, code};
                // Comparing as a set makes the order of the two codes irrelevant.
                EXPECT_EQ(pair, (std::set<ErrorType>{124, -104})) << text;
            }
        }
        // at() throws if either code is missing, which gtest reports as an error.
        EXPECT_EQ(texts.at(124), texts.at(-104));
    }
}

TEST(ErrorsText, TextsAreValidUtf8InTheLanguagesScript) {
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.name);
        auto texts = texts_of(lang);
        // The INT_MIN fallback is added so that the prefix is checked for encoding and letter
        // range as well.
        texts.emplace(INT_MIN, lang.make()->get_text(INT_MIN));
        for (const auto& [code, text] : texts) {
            SCOPED_TRACE(code);
            // ASSERT ends the whole test at the first invalid text; utf8::next below needs valid
            // input.
            ASSERT_TRUE(utf8::is_valid(text.begin(), text.end()));
            if (!lang.script_from) continue;
            bool in_script = false;
            for (auto it = text.begin(); it != text.end();) {
                const char32_t cp = utf8::next(it, text.end());
                // One code point inside the range is enough; digits and punctuation elsewhere in
                // the text do not count against it.
                in_script = in_script || (cp >= lang.script_from && cp <= lang.script_to);
            }
            EXPECT_TRUE(in_script) << text;
        }
    }
}

TEST(ErrorsText, ModuleAndFolderNames) {
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.name);
        const auto texts = texts_of(lang);
        EXPECT_NE(texts.at(182).find("TovalenScale"), std::string::npos);
        // Address comparison picks out the table's first entry, English.
        if (&lang == &english()) {
            for (ErrorType c : {173, 180, 185}) EXPECT_NE(texts.at(c).find("Vistrel"), std::string::npos);
            continue;
        }
        // The other languages speak of the recognition camera instead of the module.
        for (const auto& [code, text] : texts) EXPECT_EQ(text.find("Vistrel"), std::string::npos) << code;
    }
}

TEST(ErrorsText, FactoryTakesExactNamesOnly) {
    for (const auto& lang : languages) {
        SCOPED_TRACE(lang.name);
        // The factory is looked up by each entry's name field.
        auto made = make_errors_text(lang.name);
        ASSERT_TRUE(made != nullptr);
        // Same language as the class: compare the whole table, not one row.
        auto direct = lang.make();
        // Comparing every code and -9 checks that the factory built the same language's table, not
        // just some object.
        for (ErrorType c : english_codes) EXPECT_EQ(made->get_text(c), direct->get_text(c)) << c;
        EXPECT_EQ(made->get_text(-9), direct->get_text(-9));
    }
    const std::string bad_names[] = {"RUS", "Eng",     "ru",   "en", "", " eng", "eng ", "english",
                                     "rus\n", std::string("eng\0", 4), std::string("\0eng", 4)};
    for (const auto& bad : bad_names) {
        EXPECT_TRUE(make_errors_text(bad) == nullptr) << '"' << bad << '"';
    }
}
