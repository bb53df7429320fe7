// Writes the Java constant classes ParamType, CommandType and ErrorType from the library's own
// tables, so that Java never keeps a second copy of the numbers.
// Usage: gen_java_constants <output folder>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "core/command_ids.h"
#include "core/command_io.h"
#include "core/command_table.h"
#include "core/param_names.h"
#include "errors/errors_text.h"

namespace {

std::string upper_snake(const std::string& name) {
    std::string out;
    for (char ch : name) out += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Javadoc text must not close its comment or start an HTML tag.
std::string doc_text(std::string text) {
    std::string out;
    for (char ch : text) {
        if (ch == '<') out += "&lt;";
        else if (ch == '>') out += "&gt;";
        else if (ch == '&') out += "&amp;";
        else if (ch == '@') out += "&#64;";
        else if (ch == '*') out += "&#42;";
        else out += ch;
    }
    return out;
}

// What the pages say about their own prose: each fault found is named on the standard error and fails
// the build, so that a row cannot leave a sentence open, end one twice or say its range twice.
bool prose_faults = false;

void check_prose(const std::string& where, const std::string& html) {
    std::string text;  // without its tags and entities, as a reader sees it
    bool in_tag = false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char ch = html[i];
        if (ch == '<') in_tag = true;
        else if (ch == '>') in_tag = false;
        else if (in_tag) continue;
        else if (ch == '&') {
            const std::size_t end = html.find(';', i);
            text += 'x';  // a character of the text, whichever it stands for
            i = end == std::string::npos ? html.size() : end;
        } else {
            text += ch;
        }
    }
    text += ' ';
    // A stop before a blank (or the end) closes a sentence; one before a letter starts a file name.
    static const char* const faults[] = {".. ", " . ", ",. ", ";. ", ":. ", ".;", ".,", ";;", ",,", "; ;", ". . ", " ;", " ,"};
    for (const char* f : faults)
        if (text.find(f) != std::string::npos) {
            std::cerr << "gen_java_constants: " << where << ": \"" << f << "\" in: " << text << "\n";
            prose_faults = true;
        }
    // A sentence that opens with a clause of the one before it says that clause twice.
    std::vector<std::string> sentences;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find(". ", from);
        if (end == std::string::npos) end = text.size();
        sentences.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    for (std::size_t i = 1; i < sentences.size(); ++i) {
        const std::string& before = sentences[i - 1];
        for (std::size_t from = 0; from < before.size();) {
            std::size_t end = before.find("; ", from);
            if (end == std::string::npos) end = before.size();
            const std::string clause = before.substr(from, end - from);
            if (clause.size() >= 5 && sentences[i].size() >= clause.size() &&
                std::equal(clause.begin(), clause.end(), sentences[i].begin(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) {
                std::cerr << "gen_java_constants: " << where << ": \"" << clause << "\" said twice: " << text << "\n";
                prose_faults = true;
            }
            from = end + 2;
        }
    }
    // A list that follows a clause must open a sentence of its own.
    for (const char* list : {"One of:", "Its bytes:"}) {
        const std::size_t at = text.find(list);
        if (at != std::string::npos && at >= 2 && text.compare(at - 2, 2, ". ") != 0 && text.compare(at - 2, 2, ": ") != 0) {
            std::cerr << "gen_java_constants: " << where << ": \"" << list << "\" does not open a sentence: " << text << "\n";
            prose_faults = true;
        }
    }
}

std::string kind_text(const std::string& kind) {
    if (kind == "Int") return "int (setIntParam / getIntParam)";
    if (kind == "String") return "string (setStringParam / getStringParam)";
    if (kind == "ByteArray") return "byte array (setBytesArrayParam / getBytesArrayParam)";
    if (kind == "StringOrByteArray") return "string in the Windows-1251 commands, byte array (UTF-8) in the UTF-8 commands";
    if (kind == "IntOrByteArray") return "int; the JSON product command reads it as a byte array (text)";
    return "not read or written by any command";
}

void open_class(std::ofstream& out, const char* name, const char* doc) {
    out << "package driver;\n\n/**\n * " << doc
        << "\n *\n * <p>Generated from the native library's tables when it is built; do not edit.\n */\n"
        << "public final class " << name << " {\n    private " << name << "() {}\n";
}

void constant(std::ofstream& out, const std::string& name, int value, const std::string& doc) {
    out << "\n    /** " << doc_text(doc) << " */\n    public static final int " << name << " = " << value << ";\n";
}

// A constant whose javadoc is already HTML (its texts escaped by the caller), one line per element.
void documented_constant(std::ofstream& out, const std::string& name, int value, const std::vector<std::string>& html) {
    out << "\n    /**\n";
    for (const std::string& line : html) {
        check_prose(name, line);
        out << "     * " << line << "\n";
    }
    out << "     */\n    public static final int " << name << " = " << value << ";\n";
}

std::string param_name(ParamType p) {
    for (const param_row& r : param_rows())
        if (r.number == p) return r.name;
    return std::to_string(p);
}

std::string param_link(ParamType p) { return "{@link ParamType#" + param_name(p) + "}"; }

std::string number_text(std::int64_t v) { return std::to_string(v); }
std::string bytes_text(std::int64_t n) { return number_text(n) + (n == 1 ? " byte" : " bytes"); }

// `text` ended by exactly one full stop, whatever stops or blanks it ended with.
std::string ended(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
    return text + ".";
}

// A description's own sentence, capitalised and ended.
std::string sentence(const char* text) {
    std::string t = text;
    if (!t.empty()) t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    return doc_text(ended(t));
}


// "kind, range or values, unit" of an input or output, escaped.
std::string value_text(value_kind kind, const param_in* in, const char* unit) {
    // A path the driver writes is where the file went: placed under the root folder already.
    std::string t = !in && kind == value_kind::path ? "byte array, the absolute local path in UTF-8" : kind_name(kind);
    if (in && in->has_range()) {
        // A fixed Windows-1251 field is cut to its width; one whose length is fixed is refused otherwise.
        if (kind == value_kind::text_1251)
            t += in->min == in->max ? "; exactly " + number_text(in->min) + " characters"
                                    : "; at most " + number_text(in->max) + " characters are sent";
        else if (kind == value_kind::text)
            t += in->min == in->max ? "; exactly " + number_text(in->min) + " characters"
                                    : "; " + number_text(in->min) + " to " + number_text(in->max) + " characters";
        else if (kind == value_kind::utf8 || kind == value_kind::bytes || kind == value_kind::json || kind == value_kind::path)
            t += "; up to " + bytes_text(in->max);
        else if (in->max == 0xFFFFFFFF && in->min == 0)
            t += "; any value, its low byte sent";
        else
            t += "; " + number_text(in->min) + " to " + number_text(in->max);
    }
    if (unit) t += "; in " + std::string(unit);
    return doc_text(t);
}

// Commands that take a list of scales but ask its first one alone (the weight stream reads one scale).
bool first_scale_only(int number) {
    static const std::set<int> commands = {static_cast<int>(cmd::start_get_weight)};
    return commands.count(number) > 0;
}

const value_table* values_of(ParamType p, const value_table* own) {
    if (own) return own;
    const param_doc* d = find_param_doc(p);
    return d ? d->values : nullptr;
}
const char* unit_of(ParamType p, const char* own) {
    if (own) return own;
    const param_doc* d = find_param_doc(p);
    return d ? d->unit : nullptr;
}

// The values of an enumerated parameter with their meanings, as a nested list.
std::string value_list(const value_table* values, value_kind kind) {
    if (!values) return "";
    std::string out = kind == value_kind::bytes ? " Its bytes:<ul>" : " One of:<ul>";
    for (const value_meaning& v : *values) out += "<li>" + doc_text(v.value) + ": " + doc_text(v.meaning) + "</li>";
    return out + "</ul>";
}

// A list item: the clause after the parameter's name, then the description's own sentence, then the
// values and what other values do; each ends its sentence once.
std::string item(const std::string& head, std::string clause, const char* doc, const value_table* values, value_kind kind,
                 const char* others = nullptr) {
    std::string line = "<li>" + head + ": " + ended(clause);
    if (doc) line += " " + sentence(doc);
    line += value_list(values, kind);
    if (values && others) line += " Other values: " + doc_text(ended(others));
    return line + "</li>";
}

std::string input_line(const param_in& in) {
    if (in.other_values && !values_of(in.p, in.values)) {
        std::cerr << "gen_java_constants: parameter " << in.p << " says what other values do, but lists none\n";
        prose_faults = true;
    }
    std::string clause = value_text(in.kind, &in, unit_of(in.p, in.unit));
    if (in.fallback) clause += "; absent: " + doc_text(in.fallback);
    if (in.n == need::required && in.absent != -7) clause += "; absent: the command answers " + number_text(in.absent);
    return item(param_link(in.p) + " (" + (in.n == need::required ? "required" : "optional") + ")", clause, in.doc,
                values_of(in.p, in.values), in.kind, in.other_values);
}

std::string output_line(const param_out& o) {
    std::string clause = value_text(o.kind, nullptr, unit_of(o.p, o.unit));
    if (o.size) clause += "; " + bytes_text(static_cast<std::int64_t>(o.size));
    if (o.when) clause += "; written only when " + doc_text(o.when);
    return item(param_link(o.p), clause, o.doc, values_of(o.p, o.values), o.kind);
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return out;
}

// What an input set with another setter than its kind's gets where that is not -8: the inputs the
// command drops and goes on without, and those refused with another code. Empty when every input is -8.
std::string wrong_kind_text(const command_io& io) {
    std::vector<std::string> dropped, answered;
    std::size_t optional = 0, dropped_optional = 0, rest = 0;
    for (const param_in& in : io.inputs) {
        if (in.p < 0) continue;
        if (in.n == need::optional) ++optional;
        if (in.wrong_kind == 0 && in.n == need::optional) ++dropped_optional;
        if (in.wrong_kind == 0) dropped.push_back(param_link(in.p));
        else if (in.wrong_kind != -8) answered.push_back(param_link(in.p) + " is refused with " + number_text(in.wrong_kind));
        else ++rest;
    }
    if (dropped.empty() && answered.empty()) return "";
    const std::string lead = "Set with another setter than its kind's, ";
    // Where every optional input is dropped, naming them all would repeat the list above.
    const bool every_optional = dropped.size() == dropped_optional && dropped_optional == optional && optional > 1;
    std::string text;
    if (!dropped.empty())
        text = lead + (every_optional ? "an optional input is dropped: the command goes on as without it"
                       : dropped.size() == 1 ? dropped[0] + " is dropped: the command goes on as without it"
                                             : listed(dropped) + " are dropped: the command goes on as without them") +
               ", and the log gets a \"wrong type!\" error record.";
    if (!answered.empty()) text += (text.empty() ? lead : std::string(" Set so, ")) + listed(answered) + ".";
    // Only where it is read: an input of another case (another FileType, say) is not looked at.
    if (rest)
        text += std::string(every_optional ? " A required" : " Any other") + " input so set is refused with -8 where the command reads it.";
    return text;
}

// A titled list of a command's inputs or outputs, the driver's internal ones (negative numbers) left out.
template <class Field>
void section(std::vector<std::string>& html, const char* title, const std::vector<Field>& fields,
             std::string (*line)(const Field&), const char* when_empty) {
    std::vector<std::string> lines;
    for (const Field& f : fields)
        if (f.p >= 0) lines.push_back(line(f));
    if (lines.empty()) {
        html.push_back(std::string("<p>") + title + ": " + when_empty + "</p>");
        return;
    }
    html.push_back(std::string("<p>") + title + ":</p><ul>");
    html.insert(html.end(), lines.begin(), lines.end());
    html.push_back("</ul>");
}

// The commands that read and those that write each parameter, in command order, and those that send it
// in Windows-1251.
struct uses {
    std::map<ParamType, std::set<std::string>> read, written, sent_1251;
};
const uses& parameter_uses() {
    static const uses built = [] {
        uses u;
        for (const command_row* row : all_commands()) {
            const command_io& io = row->io;
            const std::string name = upper_snake(command_name(row->number));
            for (const param_in& in : io.inputs) {
                u.read[in.p].insert(name);
                if (in.kind == value_kind::text_1251) u.sent_1251[in.p].insert(name);
            }
            for (const param_out& o : io.outputs) u.written[o.p].insert(name);
        }
        return u;
    }();
    return built;
}

std::string command_links(const std::set<std::string>& names) {
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ", ") + std::string("{@link CommandType#") + n + "}";
    return out;
}

// Every name of a number, in list order: 186 has two.
std::vector<std::string> names_of(ParamType p) {
    std::vector<std::string> names;
    for (const param_row& r : param_rows())
        if (r.number == p) names.push_back(r.name);
    return names;
}

// The name the log shows for a number; empty when it has none and the log shows the number alone.
std::string log_name(ParamType p) {
    static const std::map<ParamType, std::string> names = logged_names();
    const auto it = names.find(p);
    return it == names.end() ? std::string() : it->second;
}

// How the log writes a parameter of this kind when it reads it: `get int param "(342)"`.
std::string log_kind(const char* kind) {
    const std::string k = kind;
    if (k == "Int") return "int";
    if (k == "String") return "string";
    if (k == "ByteArray") return "bytes array";
    return "";
}

// What the log calls a parameter, where that is not simply its own name: one with several names, or
// one the log shows by its number alone (and what a command that drops it leaves of it).
std::vector<std::string> log_name_text(const param_row& p) {
    std::vector<std::string> html;
    if (p.number < 0) return html;
    const std::vector<std::string> names = names_of(p.number);
    const std::string logged = log_name(p.number);
    if (names.size() > 1) {
        std::vector<std::string> links;
        for (const std::string& n : names) links.push_back("{@link ParamType#" + n + "}");
        html.push_back("<p>One parameter with " + (names.size() == 2 ? std::string("two") : std::to_string(names.size())) +
                       " names: " + listed(links) + (names.size() == 2 ? " are both " : " are all ") + std::to_string(p.number) +
                       ", set and read as one. The commands' pages name it " + names.front() +
                       (logged.empty() ? ", and the log shows its number alone." : ", and the log shows " + logged + ".") + "</p>");
    }
    if (!logged.empty()) return html;
    const std::string kind = log_kind(p.kind);
    const std::string number = "\"(" + std::to_string(p.number) + ")\"";
    html.push_back("<p>The log shows it by its number alone, with no name" +
                   (kind.empty() ? std::string(".") : doc_text(", as " + kind + " param " + number + ".")) + "</p>");
    std::set<std::string> dropping;
    for (const command_row* row : all_commands())
        for (const param_in& in : row->io.inputs)
            if (in.p == p.number && in.wrong_kind == 0) dropping.insert(upper_snake(command_name(row->number)));
    if (!dropping.empty() && std::string(p.kind) == "Int")
        html.push_back("<p>Set with setStringParam, it is dropped by " + command_links(dropping) +
                       ", and its only trace is the error record " +
                       doc_text("get int param " + number + ": wrong type! As string in driver") + ".</p>");
    return html;
}

bool write_params(const std::string& folder) {
    std::ofstream out(folder + "/ParamType.java");
    open_class(out, "ParamType",
               "Parameter numbers for the setters and getters of {@link TovalenPrintScalesDriver}. Negative numbers are "
               "the driver's internal values and are never set from Java.");
    for (const param_row& p : param_rows()) {
        std::vector<std::string> html;
        const param_doc* d = find_param_doc(p.number);
        html.push_back((p.number < 0 ? std::string("Internal. ") : std::string()) + (d ? sentence(d->doc) + " " : std::string()) +
                       doc_text("Kind: " + kind_text(p.kind) + "."));
        if (d && d->unit) html.push_back("<p>Unit: " + doc_text(d->unit) + ".</p>");
        if (d && d->values) {
            // A byte array's table names its bytes, not values it takes whole.
            html.push_back(std::string(p.kind) == "ByteArray" ? "<p>Its bytes:</p><ul>" : "<p>Values:</p><ul>");
            for (const value_meaning& v : *d->values) html.push_back("<li>" + doc_text(v.value) + ": " + doc_text(v.meaning) + "</li>");
            html.push_back("</ul>");
        }
        // A command that gives the values a meaning of its own (the kinds of file fetched, say) shows them here too.
        for (const command_row* row : all_commands())
            for (const param_in& in : row->io.inputs) {
                if (in.p != p.number || !in.values || (d && d->values == in.values)) continue;
                html.push_back("<p>Values with {@link CommandType#" + upper_snake(command_name(row->number)) + "}:</p><ul>");
                for (const value_meaning& v : *in.values) html.push_back("<li>" + doc_text(v.value) + ": " + doc_text(v.meaning) + "</li>");
                html.push_back("</ul>");
            }
        for (const std::string& line : log_name_text(p)) html.push_back(line);
        const auto sent_1251 = parameter_uses().sent_1251.find(p.number);
        if (sent_1251 != parameter_uses().sent_1251.end())
            html.push_back("<p>Sent in Windows-1251 by " + command_links(sent_1251->second) + ": " +
                           doc_text(PL_LACKING_1251 ".") + "</p>");
        const auto read = parameter_uses().read.find(p.number);
        if (read != parameter_uses().read.end()) html.push_back("<p>Read by " + command_links(read->second) + ".</p>");
        const auto written = parameter_uses().written.find(p.number);
        if (written != parameter_uses().written.end()) html.push_back("<p>Written by " + command_links(written->second) + ".</p>");
        documented_constant(out, p.name, p.number, html);
    }
    out << "}\n";
    return static_cast<bool>(out);
}

// What stays of the inputs after a command whose row keeps them: all, but those it takes out itself.
std::string kept_inputs_text(const command_io& io) {
    std::vector<std::string> taken;
    for (const param_in& in : io.inputs)
        if (in.taken) taken.push_back(param_link(in.p));
    if (taken.empty()) return "<p>The input parameters stay set after the command.</p>";
    return "<p>The input parameters stay set after the command, except " + listed(taken) +
           ", which the command takes out of them once it has read " + (taken.size() == 1 ? "it" : "them") + ".</p>";
}

bool write_commands(const std::string& folder) {
    std::ofstream out(folder + "/CommandType.java");
    open_class(out, "CommandType",
               "Command numbers for {@link TovalenPrintScalesDriver#executeCommand}. Negative numbers other than "
               "START_GET_WEIGHT and STOP_GET_WEIGHT name internal requests; Java gets 120 for them.");
    std::vector<const command_row*> rows = all_commands();
    // Java's numbers first, in order, then the internal ones from -1 down.
    std::sort(rows.begin(), rows.end(), [](const command_row* a, const command_row* b) {
        if ((a->number < 0) != (b->number < 0)) return a->number >= 0;
        return a->number < 0 ? a->number > b->number : a->number < b->number;
    });
    for (const command_row* row : rows) {
        const std::string name = command_name(row->number);
        const command_io* io = find_io(row->number);
        // Every command Java may run is described (the documentation test sees to it).
        if (row->mode == group::not_listed || !row->handler || !io) {
            const bool internal = row->mode == group::not_listed || row->number < 0;
            constant(out, upper_snake(name), row->number,
                     name + (internal ? ": internal request, answered 120 when passed from Java." : ": not built in this version, answered 120."));
            continue;
        }
        std::vector<std::string> html;
        html.push_back(doc_text(io->doc ? io->doc : name));
        section(html, "Inputs", io->inputs, input_line, "none.");
        if (const std::string wrong = wrong_kind_text(*io); !wrong.empty()) html.push_back("<p>" + wrong + "</p>");
        section(html, "Outputs", io->outputs, output_line, "none; the result code says how it went.");
        if (io->note) html.push_back("<p>" + sentence(io->note) + "</p>");
        html.push_back(row->mode == group::local ? "<p>Runs locally: sends nothing to a scale.</p>"
                       : first_scale_only(row->number)
                           ? "<p>Group mode: allowed, and only the first listed scale is asked.</p>"
                       : row->mode == group::allowed ? "<p>Group mode: runs on every listed scale.</p>"
                                                     : "<p>Group mode: answered -110 when several scales are listed.</p>");
        html.push_back(row->keep == input::kept ? kept_inputs_text(*io) : "<p>The input parameters are cleared after the command.</p>");
        documented_constant(out, upper_snake(name), row->number, html);
    }
    out << "}\n";
    return static_cast<bool>(out);
}

// What a code means where English has no text of its own for it (its page would show only the fallback).
const std::map<int, const char*>& meanings_without_text() {
    static const std::map<int, const char*> table = {
        {-9, "The running command was ended by {@link CommandType#STOP_COMMAND}"},
    };
    return table;
}

// The page of one code: its English text, or what it means and which languages give their fallback for it.
bool error_doc(int number, std::string& doc) {
    const errors_text_eng english;
    const std::string fallback = "Unknown error (" + std::to_string(number) + ")";
    doc = english.get_text(number);
    if (doc != fallback) {
        doc = doc_text(doc);
        return true;
    }
    const auto meaning = meanings_without_text().find(number);
    if (meaning == meanings_without_text().end()) {
        std::cerr << "gen_java_constants: code " << number << " has neither an English text nor a meaning for its page\n";
        return false;
    }
    std::string without;
    static const std::pair<const char*, const char*> languages[] = {
        {"eng", "English"}, {"rus", "Russian"}, {"zho", "Chinese"}, {"kaz", "Kazakh"}, {"kir", "Kyrgyz"},
        {"arm", "Armenian"}, {"uzb", "Uzbek"}, {"aze", "Azerbaijani"}, {"geo", "Georgian"}};
    for (const auto& [code, language] : languages) {
        const auto texts = make_errors_text(code);
        const std::string text = texts ? texts->get_text(number) : std::string();
        const std::string tail = "(" + std::to_string(number) + ")";
        if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            without += (without.empty() ? "" : ", ") + std::string(language);
    }
    doc = std::string(meaning->second) + ". " +
          doc_text("It has no text of its own in " + without + ": getErrorDescription gives the language's fallback with the code (in English \"" +
                   fallback + "\").");
    return true;
}

bool write_errors(const std::string& folder) {
    std::ofstream out(folder + "/ErrorType.java");
    open_class(out, "ErrorType",
               "Result codes: 0 for success, negative codes of the driver, and the status codes a scale reports "
               "(110 and up). {@link TovalenPrintScalesDriver#getErrorDescription} gives their texts in the current "
               "language.");
    bool whole = true;
    std::string doc;
#define PL_ERROR(number, name) \
    if (error_doc(number, doc)) documented_constant(out, upper_snake(#name), number, {doc}); else whole = false;
#include "errors/error_codes.def"
#undef PL_ERROR
    out << "}\n";
    return whole && static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    register_areas();
    if (argc != 2) {
        std::cerr << "usage: gen_java_constants <output folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    if (!write_params(folder) || !write_commands(folder) || !write_errors(folder)) {
        std::cerr << "gen_java_constants: cannot write into " << folder << "\n";
        return 1;
    }
    if (prose_faults) {
        // Nothing half-right stays behind for the next build to take as done.
        for (const char* name : {"/ParamType.java", "/CommandType.java", "/ErrorType.java"}) std::remove((folder + name).c_str());
        return 1;
    }
    return 0;
}
