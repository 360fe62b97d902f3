/*
 * A command runs in a shell with its output redirected to two files in a fresh temporary folder,
 * and the wait status and both files become a Result. The files are read before the folder's
 * destructor deletes them. The bash variant quotes its whole command line, since the outer shell
 * parses it first.
 */
#include "run_qelvcheck.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qelv_e2e {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/qelvcheck-XXXXXX";
  path_ = mkdtemp(tmpl);
}

TempDir::~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }

std::string TempDir::File(const std::string& name, const std::string& content) const {
  std::string p = path_ + "/" + name;
  if (!content.empty()) std::ofstream(p, std::ios::binary) << content;
  return p;
}

namespace {

Result Run(const std::string& command) {
  TempDir tmp;
  // With no content File only builds the names; the shell's redirections create both files.
  std::string out = tmp.File("out"), err = tmp.File("err");
  int rc = std::system(("{ " + command + "; } >" + out + " 2>" + err + " </dev/null").c_str());
  Result r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

// A quote inside the text closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

Result Qelvcheck(const std::string& args) { return Run(kBuild + "/qelvcheck " + args); }

Result QelvcheckInBash(const std::string& prefix, const std::string& args) {
  return Run("bash -c " + Quoted(prefix + " " + kBuild + "/qelvcheck " + args));
}

bool OneErrorLine(const Result& r) {
  // The first newline must be the last character, so a second line or a missing line end fails.
  return r.err.rfind("qelvcheck: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
}

}  // namespace qelv_e2e
