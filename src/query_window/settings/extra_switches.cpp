#include "query_window/settings/extra_switches.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>
#include <vector>

#include "files/ini_file.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

QString ObjectNameFor(const char* key) { return QStringLiteral("extra_") + QLatin1String(key); }

struct SectionName {
    const char16_t* title;
    const char* objectName;
};
constexpr std::array<SectionName, 5> kSections = {{
    {u"查询", "section_query"},
    {u"提示", "section_notices"},
    {u"结果", "section_results"},
    {u"界面", "section_interface"},
    {u"服务账号", "section_account"},
}};

}  // namespace

ExtraSwitches::ExtraSwitches(QWidget* panel, QString settingsPath, QObject* parent)
    : QObject(parent), settingsPath_(std::move(settingsPath)) {
    panelLayout_ = new QVBoxLayout(panel);
    panelLayout_->setContentsMargins(2, 4, 2, 4);
    panelLayout_->setSpacing(4);
    scroll_ = new QScrollArea(panel);
    scroll_->setObjectName(QStringLiteral("extraSwitches"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    content_ = new QWidget(scroll_);
    content_->setObjectName(QStringLiteral("settingsContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(6);
    for (size_t i = 0; i < kSections.size(); ++i) {
        auto* section = new QGroupBox(QString::fromUtf16(kSections[i].title), content_);
        section->setObjectName(QLatin1String(kSections[i].objectName));
        auto* rows = new QVBoxLayout(section);
        rows->setContentsMargins(6, 4, 6, 6);
        rows->setSpacing(4);
        column->addWidget(section);
        sections_[i] = section;
    }
    column->addStretch(1);
    scroll_->setWidget(content_);
    panelLayout_->addWidget(scroll_, 1);
    // The controls of the sections are added by their owners after this:
    // they are guarded each time the panel shows.
    scroll_->installEventFilter(this);
}

void ExtraSwitches::GuardWheel() {
    std::vector<QWidget*> controls;
    for (QComboBox* box : content_->findChildren<QComboBox*>()) controls.push_back(box);
    for (QAbstractSpinBox* box : content_->findChildren<QAbstractSpinBox*>()) {
        controls.push_back(box);
    }
    for (QWidget* control : controls) {
        if (control->property("wheelGuarded").toBool()) continue;
        control->setProperty("wheelGuarded", true);
        control->setFocusPolicy(Qt::StrongFocus);  // no focus by the wheel
        control->installEventFilter(this);
    }
}

bool ExtraSwitches::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_) {
        if (event->type() == QEvent::Show) GuardWheel();
        return false;
    }
    if (event->type() == QEvent::Wheel) {
        auto* control = qobject_cast<QWidget*>(watched);
        if (control != nullptr && !control->hasFocus()) {
            // The column scrolls instead.
            QCoreApplication::sendEvent(scroll_->verticalScrollBar(), event);
            return true;
        }
    }
    return false;
}

QWidget* ExtraSwitches::Area() const { return scroll_; }

QGroupBox* ExtraSwitches::Section(SettingsSection section) const {
    return sections_[static_cast<size_t>(section)];
}

QVBoxLayout* ExtraSwitches::SectionLayout(SettingsSection section) const {
    return static_cast<QVBoxLayout*>(Section(section)->layout());
}

void ExtraSwitches::SetBackLabel(QLabel* label) {
    panelLayout_->addWidget(label, 0, Qt::AlignHCenter);
}

void ExtraSwitches::EnsureVisible(QWidget* widget) { scroll_->ensureWidgetVisible(widget); }

QCheckBox* ExtraSwitches::AddSwitch(SettingsSection section, const QString& caption,
                                    const char* key, bool onDefault,
                                    std::function<void(bool)> changed) {
    auto* box = new QCheckBox(caption, Section(section));
    box->setObjectName(ObjectNameFor(key));
    const std::string stored = files::IniFile::ReadKey(settingsPath_, key, key);
    box->setChecked(stored.empty() ? onDefault : stored == "1");
    SectionLayout(section)->addWidget(box);
    const std::string keyText = key;
    // toggled, not clicked: the accessibility bus's toggle action clicks nothing.
    connect(box, &QCheckBox::toggled, this, [this, keyText, changed = std::move(changed)](bool on) {
        files::IniFile::WriteKey(settingsPath_, keyText, keyText, on ? "1" : "0");
        if (changed) changed(on);
    });
    return box;
}

QCheckBox* ExtraSwitches::AddTickBox(SettingsSection section, const QString& caption,
                                     const char* name, bool checked,
                                     std::function<void(bool)> clicked) {
    auto* box = new QCheckBox(caption, Section(section));
    box->setObjectName(ObjectNameFor(name));
    box->setChecked(checked);
    SectionLayout(section)->addWidget(box);
    if (clicked) connect(box, &QCheckBox::toggled, this, std::move(clicked));
    return box;
}

QLineEdit* ExtraSwitches::AddField(SettingsSection section, const QString& caption, const char* key,
                                   const QString& defaultText,
                                   std::function<void(const QString&)> changed) {
    auto* rowLayout = new QHBoxLayout;
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption, Section(section));
    auto* field = new QLineEdit(Section(section));
    field->setObjectName(ObjectNameFor(key));
    field->setMaximumWidth(56);
    label->setBuddy(field);
    rowLayout->addWidget(label, 1);
    rowLayout->addWidget(field);
    const std::string stored = files::IniFile::ReadKey(settingsPath_, key, key);
    field->setText(stored.empty() ? defaultText : toolkit::FromGbk(stored));
    SectionLayout(section)->addLayout(rowLayout);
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
