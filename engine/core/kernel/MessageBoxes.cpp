/*
 * Routes message boxes to an installed handler, or to standard error as UTF-8 while there is none.
 * The handler is shared state under a mutex.
 */
#include "engine/core/kernel/MessageBoxes.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>

#include "platform/text/Gbk.h"

namespace {

std::mutex g_boxMutex;
MessageBoxHandler g_boxHandler;

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard lock(g_boxMutex);
  g_boxHandler = std::move(handler);
}

void ShowMessageBox(const std::string& text, const std::string& caption, bool error) {
  MessageBoxHandler handler;
  {
    std::lock_guard lock(g_boxMutex);
    // Copied so that it runs without the lock: a handler may show another box or replace itself
    // without deadlocking.
    handler = g_boxHandler;
  }
  if (handler) {
    handler(text, caption, error);
    return;
  }
  std::cerr << plat::GbkToUtf8Lossy(caption) << ": " << plat::GbkToUtf8Lossy(text) << '\n';
}

void ShowLastErrorBox(std::string_view what) {
  // Read first, before the string work below can change errno.
  const char* reason = std::strerror(errno);
  std::string text(what);
  text.append(" 由于以下错误而失败: ").append(reason);
  ShowMessageBox(text, "错误", true);
}
