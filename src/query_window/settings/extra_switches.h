// The settings panel's layout and its own additions: the panel holds one
// scrolling column of sections (查询, 提示, 结果, 界面, 服务账号) with
// "返回查询窗口" under it. The QueryWindow puts the basic settings into their
// sections; the switches and fields added here go beyond them. Each is stored
// in softset.ini in a one-key section named like its key (as the other
// settings are), written the moment it changes and read when it is added (at
// start-up). A switch whose key is missing from softset.ini is off.
#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quillo::ui {

enum class SettingsSection { Query, Notices, Results, Interface, Account };

class ExtraSwitches : public QObject {
    Q_OBJECT
public:
    // Builds the sections inside `panel` (the settings panel).
    // `settingsPath` is softset.ini.
    ExtraSwitches(QWidget* panel, QString settingsPath, QObject* parent = nullptr);

    // A tick box with `caption`, stored under `key` ("1" or "0"); its state is
    // read now. `onDefault` is the state when the key is missing. `changed`
    // runs after each change of state (however it comes), once the key is
    // written.
    QCheckBox* AddSwitch(SettingsSection section, const QString& caption, const char* key,
                         bool onDefault = false, std::function<void(bool on)> changed = {});

    // A tick box whose state is kept elsewhere, not in softset.ini: it shows
    // `checked` now, and `clicked`, when given, runs on each change of state
    // (mouse, keyboard, accessibility, program) with the new state.
    // `name` names the control (as a key names a switch).
    QCheckBox* AddTickBox(SettingsSection section, const QString& caption, const char* name,
                          bool checked, std::function<void(bool on)> clicked = {});

    // A one-line field with a caption to its left, stored under `key` when
    // editing finishes; shows `defaultText` when the key is missing or empty.
    QLineEdit* AddField(SettingsSection section, const QString& caption, const char* key,
                        const QString& defaultText,
                        std::function<void(const QString& text)> changed = {});

    bool IsOn(const char* key) const;
    // The scrolling column of sections.
    QWidget* Area() const;
    QGroupBox* Section(SettingsSection section) const;
    // Where a section's rows go, in order.
    QVBoxLayout* SectionLayout(SettingsSection section) const;
    // "返回查询窗口", under the sections.
    void SetBackLabel(QLabel* label);
    // Scrolls the column so that `widget` shows.
    void EnsureVisible(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Drop-downs and number boxes in the column take the wheel only once
    // they have the focus: turning the wheel to scroll the panel must not
    // change the tracking service or the hours under the pointer.
    void GuardWheel();

    QString settingsPath_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* panelLayout_ = nullptr;
    std::array<QGroupBox*, 5> sections_{};
};

}  // namespace quillo::ui
