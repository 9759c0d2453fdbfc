#include "toolkit/qt_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "text/gbk_text.h"

namespace quillo::toolkit {

QString FromGbk(std::string_view gbk) {
    const std::string utf8 = text::GbkToUtf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return text::Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::string EditBoxText(const QPlainTextEdit& box) {
    QString text = box.toPlainText();
    text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return ToGbk(text);
}

std::string EditBoxUtf8(const QPlainTextEdit& box) {
    QString text = box.toPlainText();
    text.replace(QChar(u'\n'), QStringLiteral("\r\n"));
    return text.toUtf8().toStdString();
}

void SetEditBoxText(QPlainTextEdit& box, std::string_view gbk) {
    box.setPlainText(FromGbk(gbk));
}

void AppendEditBoxText(QPlainTextEdit& box, std::string_view gbk) {
    QTextCursor cursor = box.textCursor();
    cursor.movePosition(QTextCursor::End);
    box.setTextCursor(cursor);
    box.insertPlainText(FromGbk(gbk));
    box.ensureCursorVisible();
}

std::string LineEditText(const QLineEdit& box) { return ToGbk(box.text()); }

}  // namespace quillo::toolkit
