#include "query_window/extra_switches.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>

#include "files/ini_file.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

// Below 透明标签3 ("返回查询窗口", 311 + 24) to the panel's lower edge.
constexpr int kAreaLeft = 6;
constexpr int kAreaTop = 338;
constexpr int kAreaWidth = 207;
constexpr int kAreaHeight = 154;

QString ObjectNameFor(const char* key) { return QStringLiteral("extra_") + QLatin1String(key); }

}  // namespace

ExtraSwitches::ExtraSwitches(QWidget* panel, QString settingsPath, QObject* parent)
    : QObject(parent), settingsPath_(std::move(settingsPath)) {
    scroll_ = new QScrollArea(panel);
    scroll_->setObjectName(QStringLiteral("extraSwitches"));
    scroll_->setGeometry(kAreaLeft, kAreaTop, kAreaWidth, kAreaHeight);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    content_ = new QWidget(scroll_);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(4, 0, 4, 0);
    layout_->setSpacing(2);
    layout_->addStretch(1);
    scroll_->setWidget(content_);
}

QWidget* ExtraSwitches::Area() const { return scroll_; }

QCheckBox* ExtraSwitches::AddSwitch(const QString& caption, const char* key, bool onDefault,
                                    std::function<void(bool)> changed) {
    auto* box = new QCheckBox(caption, content_);
    box->setObjectName(ObjectNameFor(key));
    const std::string stored = files::IniFile::ReadKey(settingsPath_, key, key);
    box->setChecked(stored.empty() ? onDefault : stored == "1");
    layout_->insertWidget(layout_->count() - 1, box);
    const std::string keyText = key;
    connect(box, &QCheckBox::clicked, this, [this, keyText, changed = std::move(changed)](bool on) {
        files::IniFile::WriteKey(settingsPath_, keyText, keyText, on ? "1" : "0");
        if (changed) changed(on);
    });
    return box;
}

QCheckBox* ExtraSwitches::AddTickBox(const QString& caption, const char* name, bool checked,
                                     std::function<void(bool)> clicked) {
    auto* box = new QCheckBox(caption, content_);
    box->setObjectName(ObjectNameFor(name));
    box->setChecked(checked);
    layout_->insertWidget(layout_->count() - 1, box);
    if (clicked) connect(box, &QCheckBox::clicked, this, std::move(clicked));
    return box;
}

QLineEdit* ExtraSwitches::AddField(const QString& caption, const char* key,
                                   const QString& defaultText,
                                   std::function<void(const QString&)> changed) {
    auto* row = new QWidget(content_);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, row);
    auto* field = new QLineEdit(row);
    field->setObjectName(ObjectNameFor(key));
    field->setMaximumWidth(56);
    label->setBuddy(field);
    rowLayout->addWidget(label, 1);
    rowLayout->addWidget(field);
    const std::string stored = files::IniFile::ReadKey(settingsPath_, key, key);
    field->setText(stored.empty() ? defaultText : toolkit::FromGbk(stored));
    layout_->insertWidget(layout_->count() - 1, row);
    const std::string keyText = key;
    connect(field, &QLineEdit::editingFinished, this,
            [this, field, keyText, changed = std::move(changed)] {
                files::IniFile::WriteKey(settingsPath_, keyText, keyText,
                                         toolkit::ToGbk(field->text()));
                if (changed) changed(field->text());
            });
    return field;
}

bool ExtraSwitches::IsOn(const char* key) const {
    auto* box = content_->findChild<QCheckBox*>(ObjectNameFor(key));
    return box != nullptr && box->isChecked();
}

}  // namespace quillo::ui
