// The command-line option parser: one-dash options (a second dash is accepted too), switches
// that may carry "=true"/"=false", text options taking "-name=value" or "-name value". Parsing
// stops at the first non-option argument (or after "--"). A bad option yields the parser's
// message and the usage text; "-h"/"-help" yields the usage text alone.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tolvana {

class OptionSet {
 public:
  explicit OptionSet(std::string program);

  // Definitions, kept in the order given (the usage text lists them so).
  void addSwitch(const std::string& name, const std::string& help);
  void addText(const std::string& name, const std::string& def, const std::string& help);

  enum class Outcome { Ok, Help, Bad };
  // Parses the arguments (without the program name). On `bad`, error() holds the message.
  Outcome parse(const std::vector<std::string>& args);

  bool on(const std::string& name) const;                         // a switch's value
  std::string text(const std::string& name) const;                // a text option's value (its default when absent)
  const std::vector<std::string>& rest() const { return rest_; }  // arguments after the options
  const std::string& error() const { return error_; }
  std::string usage() const;

 private:
  struct Def {
    std::string name;
    bool isSwitch = false;
    std::string def;
    std::string help;
  };
  const Def* find(const std::string& name) const;

  std::string program_;
  std::vector<Def> defs_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> rest_;
  std::string error_;
};

}  // namespace tolvana
