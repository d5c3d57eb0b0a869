// The options and operands of one subcommand: "-o OUT", "--rate 8000" or
// "--rate=8000", flags, "--" ending the options, "-" as an operand.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zv::tool {

class CommandLine {
public:
    // Throws UsageError for an unknown option or a missing value.
    CommandLine(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                const std::set<std::string>& flags);

    bool Has(const std::string& flag) const { return flags_.count(flag) != 0; }
    std::optional<std::string> Value(const std::string& option) const;
    // The option's value as a whole number in [min, max]; none when absent.
    std::optional<int64_t> Number(const std::string& option, int64_t min, int64_t max) const;
    // The option's value as a time (see clock_time.h) of at most `maxMs`
    // milliseconds; none when absent.
    std::optional<int64_t> Milliseconds(const std::string& option, int64_t maxMs) const;
    const std::vector<std::string>& operands() const { return operands_; }

private:
    std::map<std::string, std::string> values_;
    std::set<std::string> flags_;
    std::vector<std::string> operands_;
};

}  // namespace zv::tool
