// A registry saved to QELV_REGISTRY_SAVE survives its process being killed
// at any moment: the file always reads, and holds the last change saved or
// the one being saved, never a mix.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "platform/reg_file.h"
#include "platform/registry.h"
#include "platform/win_kernel.h"
#include "platform/win_registry.h"

namespace {

using qelv_test::ScopedEnv;

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Utf16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Waits until the folder watched by fd sees the count-th file created whose
// name begins with prefix; false when the watch fails.
bool AwaitCreated(int fd, const std::string& prefix, int count) {
  alignas(inotify_event) char buf[4096];
  int seen = 0;
  while (seen < count) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if (e->len > 0 && std::strncmp(e->name, prefix.c_str(), prefix.size()) == 0) ++seen;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return true;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
    }
    closedir(d);
  }
  return out;
}

// A big registry: enough values that writing it takes a while, so that a
// kill lands inside the write.
std::string BigRegFile(int keys, int values) {
  std::string text = "REGEDIT4\r\n";
  for (int k = 0; k < keys; ++k) {
    text += "\r\n[HKEY_CURRENT_USER\\Software\\Crash\\Key" + std::to_string(k) + "]\r\n";
    for (int v = 0; v < values; ++v) {
      text += "\"Value" + std::to_string(v) + "\"=\"" + std::string(40, static_cast<char>('a' + v % 26)) + "\"\r\n";
    }
  }
  return text;
}

void SetCounter(DWORD value) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Crash", 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  ASSERT_EQ(ERROR_SUCCESS,
            RegSetValueExA(key, "SaveCounter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value));
  RegCloseKey(key);
}

// The child: says start - 1 (what the file holds) on the pipe, then saves
// the registry with counter = start, start + 1, ... and says each number
// once its save is done, until it is killed.
[[noreturn]] void SaveForever(DWORD start, int report) {
  alarm(60);  // never outlives a parent that went away
  const DWORD before = start - 1;
  if (write(report, &before, sizeof before) != sizeof before) _exit(4);
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Crash", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    _exit(2);
  }
  for (DWORD n = start;; ++n) {
    if (RegSetValueExA(key, "SaveCounter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n) !=
        ERROR_SUCCESS) {
      _exit(3);
    }
    if (write(report, &n, sizeof n) != sizeof n) _exit(4);
  }
}

TEST(RegistrySaveCrash, KilledMidSaveLeavesTheOldFileOrTheNew) {
  char tmpl[] = "/tmp/qelv-crash-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string base = dir + "/base.reg", save = dir + "/saved.reg";
  std::ofstream(base, std::ios::binary) << BigRegFile(30, 60);
  ScopedEnv files("QELV_REGISTRY", base.c_str());
  ScopedEnv saved("QELV_REGISTRY_SAVE", save.c_str());
  qelv::registry::ResetForTest();
  ASSERT_TRUE(qelv::registry::EnvironmentErrors().empty());

  // The first save, how long one takes and how much of that is making the
  // text (before the file is written), to aim the kills at the writing.
  SetCounter(0);
  auto micros_since = [](std::chrono::steady_clock::time_point t) {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t).count());
  };
  auto t0 = std::chrono::steady_clock::now();
  for (DWORD n = 1; n <= 5; ++n) SetCounter(n);
  const long long save_us = micros_since(t0) / 5 + 1;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; ++i) qelv::registry::ExportRegText(false);
  const long long format_us = micros_since(t0) / 5;
  const std::string first = ReadAll(save);
  const std::string marker = Utf16("\"SaveCounter\"=dword:");
  const size_t at = first.find(marker);
  ASSERT_NE(std::string::npos, at);
  ASSERT_EQ(std::string::npos, first.find(marker, at + 1));
  ASSERT_GT(first.size(), 200000u) << "a save big enough to be caught in the middle";
  // The file with the counter at n: the same bytes, the eight digits apart.
  auto expected = [&](DWORD n) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", n);
    std::string text = first;
    text.replace(at + marker.size(), 16, Utf16(digits));
    return text;
  };
  ASSERT_EQ(expected(5), first);

  std::mt19937 random(12345);
  DWORD next = 6;
  int kills = 0, mid_save = 0, old_content = 0, torn_temporary = 0;
  // Each kill comes at a random moment of the child's second save after
  // its temporary file appeared: while it is written, flushed, renamed.
  // The window shrinks after a kill that came too late and grows back
  // after one that came in time.
  const long long write_us = save_us > format_us ? save_us - format_us : 1;
  long long window = write_us;
  const std::string temp_stem = ".saved.reg.qelv-";
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
  // 200 kills inside a save: those that leave the temporary file behind.
  while (mid_save < 200 && kills < 5000) {
    int pipe_fds[2];
    ASSERT_EQ(0, pipe(pipe_fds));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipe_fds[0]);
      SaveForever(next, pipe_fds[1]);
    }
    close(pipe_fds[1]);
    DWORD done = 0;
    ASSERT_EQ(static_cast<ssize_t>(sizeof done), read(pipe_fds[0], &done, sizeof done)) << "the child started";
    ASSERT_EQ(next - 1, done);
    ASSERT_TRUE(AwaitCreated(watch, temp_stem + std::to_string(child) + "-", 2));
    // Half of them early, while the bytes are still going in.
    const long long span = random() % 2 == 0 ? window : window / 16;
    std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<unsigned>(span + 1)));
    ASSERT_EQ(0, kill(child, SIGKILL));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ran until killed: " << status;
    ++kills;
    DWORD n = 0;
    while (read(pipe_fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) done = n;
    close(pipe_fds[0]);

    const std::string bytes = ReadAll(save);
    std::vector<qelv::RegOp> ops;
    std::string error;
    ASSERT_TRUE(qelv::ParseRegFile(bytes, save, &ops, &error)) << "kill " << kills << ": " << error;
    // The last save it reported, or the one after, which finished
    // before the child could say so.
    const bool old = bytes == expected(done);
    ASSERT_TRUE(old || bytes == expected(done + 1)) << "kill " << kills << " after save " << done;
    old_content += old;
    next = old ? done + 1 : done + 2;

    bool temporary_left = false;
    for (const std::string& name : Entries(dir)) {
      if (name.compare(0, temp_stem.size(), temp_stem) == 0) {
        temporary_left = true;
        // Killed while writing it: only part of the text is there.
        torn_temporary += ReadAll(dir + "/" + name).size() < first.size();
        unlink((dir + "/" + name).c_str());
      }
    }
    mid_save += temporary_left;
    window = temporary_left ? std::min(write_us, window + window / 8 + 1) : window * 3 / 4;
  }
  close(watch);
  RecordProperty("kills", kills);
  RecordProperty("mid_save", mid_save);
  RecordProperty("old_content", old_content);
  RecordProperty("torn_temporary", torn_temporary);
  std::printf(
      "%d kills, %d inside a save (temporary file there, %d of them only partly written), the file then held the "
      "old content %d times; a save takes about %lld us, %lld of them making the text\n",
      kills, mid_save, torn_temporary, old_content, save_us, format_us);
  EXPECT_EQ(200, mid_save);

  qelv::registry::ResetForTest();
  for (const std::string& name : Entries(dir)) unlink((dir + "/" + name).c_str());
  rmdir(dir.c_str());
}

}  // namespace
