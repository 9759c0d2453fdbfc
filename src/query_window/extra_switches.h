// The settings panel's own additions below "返回查询窗口": switches and small
// fields that go beyond the basic settings. Each is stored in softset.ini in
// a one-key section named like its key (as the other settings are), written
// the moment it changes and read when it is added (at start-up). A switch
// whose key is missing from softset.ini is off.
//
// The area scrolls when more is added than fits in the panel.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quillo::ui {

class ExtraSwitches : public QObject {
    Q_OBJECT
public:
    // Builds the area inside `panel` (the settings panel), under the existing
    // controls. `settingsPath` is softset.ini.
    ExtraSwitches(QWidget* panel, QString settingsPath, QObject* parent = nullptr);

    // A tick box with `caption`, stored under `key` ("1" or "0"); its state is
    // read now. `onDefault` is the state when the key is missing. `changed`
    // runs after each change of state (however it comes), once the key is
    // written.
    QCheckBox* AddSwitch(const QString& caption, const char* key, bool onDefault = false,
                         std::function<void(bool on)> changed = {});

    // A tick box whose state is kept elsewhere, not in softset.ini: it shows
    // `checked` now, and `clicked`, when given, runs on each change of state
    // (mouse, keyboard, accessibility, program) with the new state.
    // `name` names the control (as a key names a switch).
    QCheckBox* AddTickBox(const QString& caption, const char* name, bool checked,
                          std::function<void(bool on)> clicked = {});

    // A one-line field with a caption to its left, stored under `key` when
    // editing finishes; shows `defaultText` when the key is missing or empty.
    QLineEdit* AddField(const QString& caption, const char* key, const QString& defaultText,
                        std::function<void(const QString& text)> changed = {});

    bool IsOn(const char* key) const;
    QWidget* Area() const;

private:
    QString settingsPath_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace quillo::ui
