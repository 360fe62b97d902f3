/*
 * Gives the commands one way to parse arguments, report errors and write results. ParseCommandArgs
 * turns CLI11's exceptions into exit statuses, with Explain shortening the library's messages for
 * CommandUsage. Results go to standard output and messages to standard error, so the two do not
 * mix in a pipe.
 */
#include "host/command_args.h"

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "host/output.h"

namespace qelv::host {
namespace {

// CLI11's own errors, said in ours.
std::string Explain(const CLI::ParseError& e) {
  const std::string text = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // Keeps only what follows the first colon and blank, which is the list of arguments left over.
    const size_t colon = text.find(": ");
    return colon != std::string::npos ? "unknown argument " + text.substr(colon + 2) : text;
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // Stops at the first colon or blank, whichever comes first: a text starting "--log: " becomes
    // "--log: expected a value".
    const size_t end = text.find_first_of(": ");
    return (end == std::string::npos ? text : text.substr(0, end)) + ": expected a value";
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    // "NAMES is required" becomes "NAMES: missing".
    const size_t end = text.find(" is required");
    return end == std::string::npos ? text : text.substr(0, end) + ": missing";
  }
  return text;
}

}  // namespace

int ParseCommandArgs(CLI::App& app, int argc, char** argv) {
  const std::string name = argv[0];
  app.name("qelvcheck " + name);
  app.set_help_flag("-h,--help", "print this help and exit");
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  try {
    // CLI11 takes the program name from argv[0].
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so its handler has to stand before the general one.
    std::cout << app.help();
    std::string error;
    std::cout.flush();
    if (!FlushStandardOutput(&error)) return CommandFail(error);
    return 0;
  } catch (const CLI::ParseError& e) {
    return CommandUsage(name, Explain(e));
  }
  return -1;
}

int CommandUsage(const std::string& name, const std::string& what) {
  std::fprintf(stderr, "qelvcheck: %s (see qelvcheck %s --help)\n", what.c_str(), name.c_str());
  return 2;
}

int CommandFail(const std::string& what) {
  std::fprintf(stderr, "qelvcheck: %s\n", what.c_str());
  return 1;
}

bool CommandOneOf(const std::string& name, const char* option, const std::string& value,
                  std::initializer_list<const char*> allowed) {
  std::string list;
  for (const char* a : allowed) {
    if (value == a) return true;
    // Collects the values passed over, so the message can list them all when none matches.
    list += std::string(list.empty() ? "" : ", ") + a;
  }
  CommandUsage(name, std::string(option) + ": expected one of " + list + ", got '" + value + "'");
  return false;
}

bool CommandWrite(const std::string& bytes) {
  std::string error;
  if (!WriteOutput("-", bytes, &error) || !FlushStandardOutput(&error)) {
    CommandFail(error);
    return false;
  }
  return true;
}

std::string CommandJson(const nlohmann::ordered_json& value) {
  // Non-ASCII text stays as UTF-8 instead of being escaped; without the replace handler, dump
  // would throw on invalid UTF-8.
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace qelv::host
