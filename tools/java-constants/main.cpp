// Writes the Java constant classes ParamType, CommandType and ErrorType from the library's own
// tables, so that Java never keeps a second copy of the numbers.
// Usage: gen_java_constants <output folder>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "areas/areas.h"
#include "core/command_ids.h"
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

bool write_params(const std::string& folder) {
    std::ofstream out(folder + "/ParamType.java");
    open_class(out, "ParamType",
               "Parameter numbers for the setters and getters of {@link TovalenPrintScalesDriver}. Negative numbers are "
               "the driver's internal values and are never set from Java.");
    for (const param_row& p : param_rows()) {
        std::string doc = "Kind: " + kind_text(p.kind) + ".";
        if (p.number < 0) doc = "Internal; " + doc;
        constant(out, p.name, p.number, doc);
    }
    out << "}\n";
    return static_cast<bool>(out);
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
        std::string doc = name + ": ";
        if (row->mode == group::not_listed || (row->number < 0 && !row->handler))
            doc += "internal request, answered 120 when passed from Java.";
        else if (!row->handler)
            doc += "not built in this version, answered 120.";
        else if (row->mode == group::allowed)
            doc += "may run with several scales listed.";
        else
            doc += "answered -110 when several scales are listed.";
        constant(out, upper_snake(name), row->number, doc);
    }
    out << "}\n";
    return static_cast<bool>(out);
}

bool write_errors(const std::string& folder) {
    std::ofstream out(folder + "/ErrorType.java");
    open_class(out, "ErrorType",
               "Result codes: 0 for success, negative codes of the driver, and the status codes a scale reports "
               "(110 and up). {@link TovalenPrintScalesDriver#getErrorDescription} gives their texts in the current "
               "language.");
    const errors_text_eng english;
#define PL_ERROR(number, name) constant(out, upper_snake(#name), number, english.get_text(number));
#include "errors/error_codes.def"
#undef PL_ERROR
    out << "}\n";
    return static_cast<bool>(out);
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
    return 0;
}
