/*
 * Sorts a subcommand's arguments into option values, flags and operands in one pass, then converts
 * values when asked. The constructor needs the caller's two sets to know whether an option takes
 * the next argument. An absent option gives an empty optional, while a present but malformed one
 * throws UsageError.
 */
#include "command_line.h"

#include <cerrno>
#include <cstdlib>

#include "clock_time.h"
#include "tool_error.h"

namespace zv::tool {

CommandLine::CommandLine(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flags) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            operands_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::optional<std::string> inlineValue;
        const size_t equals = arg.find('=');
        // Splits at the first equals sign, so the value may contain others: "--rate=8000" leaves
        // "--rate" and "8000". Short options are not split, so "-o=x" is looked up whole.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
            arg.resize(equals);
        }
        if (valueOptions.count(arg) != 0) {
            if (inlineValue) {
                values_[arg] = *inlineValue;
            } else if (i + 1 < args.size()) {
                // Takes the next argument whatever it looks like, which lets "-o -" work. The
                // increment keeps it from being read again, and a repeated option replaces the
                // earlier value.
                values_[arg] = args[++i];
            } else {
                throw UsageError("option " + arg + " needs a value");
            }
        } else if (flags.count(arg) != 0 && !inlineValue) {
            flags_.insert(arg);
        } else {
            // Quotes the argument as typed, as arg may have lost its value by now. A flag given a
            // value, such as "--wav=1", ends up here too.
            throw UsageError("unknown option " + args[i]);
        }
    }
}

std::optional<std::string> CommandLine::Value(const std::string& option) const {
    const auto it = values_.find(option);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<int64_t> CommandLine::Number(const std::string& option, int64_t min, int64_t max) const {
    const std::optional<std::string> text = Value(option);
    if (!text) return std::nullopt;
    // strtoll reports overflow through errno and does not clear it on success, so an old error
    // would look like a new one.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text->c_str(), &end, 10);
    // For empty text `end` already points at the terminator, so that case needs its own test;
    // "80x" stops at the x and is refused.
    if (text->empty() || *end != '\0' || errno != 0 || value < min || value > max) {
        throw UsageError(option + " takes a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", not '" + *text + "'");
    }
    return value;
}

std::optional<int64_t> CommandLine::Milliseconds(const std::string& option, int64_t maxMs) const {
    const std::optional<std::string> text = Value(option);
    if (!text) return std::nullopt;
    const std::optional<int64_t> ms = ParseClockTime(*text, maxMs);
    if (!ms) {
        throw UsageError(option + " takes a time: milliseconds (1500), 1500ms, 1.5s, 1:30 or 00:01:30.250, not '" +
                         *text + "'");
    }
    return ms;
}

}  // namespace zv::tool
