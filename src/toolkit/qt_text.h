// The one crossing between the program's GBK texts (std::string) and Qt's
// QString. Nothing outside the toolkit converts.
#pragma once

#include <QString>
#include <string>
#include <string_view>

class QPlainTextEdit;
class QLineEdit;

namespace quillo::toolkit {

// GBK -> QString for display; bytes that are not GBK show as U+FFFD.
QString FromGbk(std::string_view gbk);
// QString -> GBK; a character GBK cannot hold becomes '?'.
std::string ToGbk(const QString& text);

// The text of a multi-line edit box as the program sees it: GBK, lines
// separated by CR LF.
std::string EditBoxText(const QPlainTextEdit& box);
// The same as UTF-8 (every character kept), for rules that report what
// GBK cannot hold.
std::string EditBoxUtf8(const QPlainTextEdit& box);
// Sets a multi-line edit box from GBK text with CR LF line ends.
void SetEditBoxText(QPlainTextEdit& box, std::string_view gbk);
// Appends GBK text at the end of a multi-line edit box and scrolls to it.
void AppendEditBoxText(QPlainTextEdit& box, std::string_view gbk);

std::string LineEditText(const QLineEdit& box);

}  // namespace quillo::toolkit
