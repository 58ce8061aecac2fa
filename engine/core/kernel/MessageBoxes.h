// Message boxes of the engine, and the error box for a failed system call.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Shows a message box. An empty caption stands for the application's title.
// The host window installs the handler that puts the box on screen (owned by
// the main window unless `error` asks for the system error box); until then
// boxes go to standard error.
using MessageBoxHandler =
    std::function<void(const std::string& text, const std::string& caption, bool error)>;
void SetMessageBoxHandler(MessageBoxHandler handler);
void ShowMessageBox(const std::string& text, const std::string& caption, bool error);

// "<what> 由于以下错误而失败: <system text of errno>" in an error box captioned
// "错误".
void ShowLastErrorBox(std::string_view what);
