// The settings panel's section "服务账号": which tracking service a run asks
// ([service_kind]: 默认服务, 快递100, 快递鸟) and that service's account.
// 默认服务: the host, the account's signature and login ([service_host],
// [service_sign], [service_login]); a host that cannot serve is refused with
// the reason (as is a signature or login of the wrong shape), and softset.ini
// keeps the last good one. 快递100: 授权码 and
// 授权key ([k100_customer], [k100_key]). 快递鸟: 用户ID, API key and 接口
// 1002/8001 ([kdn_id], [kdn_key], [kdn_type]), the 1002 daily cap
// ([kdn_daily_cap]) and the per-number interval ([kdn_interval]). Every
// service but the default one gets its part from its profile's fields, so a
// service the registry adds gets its fields here too. Each is written the moment its field is left; keys and
// the signature show as dots until "显示" is pressed. "测试连接" makes one
// harmless call off the GUI thread and says what the service answered; the
// section also shows how many queries the chosen service got today.
#pragma once

#include <QObject>
#include <QString>
#include <utility>
#include <vector>

#include "engine/service_settings.h"
#include "engine/services/service_profile.h"

class QComboBox;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace quillo::ui {

class ExtraSwitches;

class ServiceAccountFields : public QObject {
    Q_OBJECT
public:
    ServiceAccountFields(ExtraSwitches& panel, QString settingsPath, QObject* parent = nullptr);

    // Why `host` cannot be the service host, or the empty text when it can:
    // a host name or address with an optional "http://" or "https://" and an
    // optional port, nothing else (no path, query, user or spaces).
    static QString HostProblem(const QString& host);

    QLineEdit* HostField() const { return host_; }
    QLineEdit* SignField() const { return sign_; }
    QLineEdit* LoginField() const { return login_; }
    QToolButton* ShowSignButton() const { return showSign_; }
    // The reason the last host, signature or login was refused; empty (and
    // hidden) otherwise.
    QLabel* Message() const { return message_; }

    QComboBox* KindBox() const { return kind_; }
    QLineEdit* K100CustomerField() const { return k100Customer_; }
    QLineEdit* K100KeyField() const { return k100Key_; }
    QLineEdit* KdnIdField() const { return kdnId_; }
    QLineEdit* KdnKeyField() const { return kdnKey_; }
    QComboBox* KdnTypeBox() const { return kdnType_; }
    QSpinBox* KdnCapBox() const { return kdnCap_; }
    QPushButton* TestButton() const { return test_; }
    // What the last "测试连接" found; empty until one ended.
    QLabel* TestResult() const { return testResult_; }

    QLabel* QueriesToday() const { return today_; }

    // The other services' settings from softset.ini into `settings`.
    static void ReadOtherServices(const QString& settingsPath, engine::ServiceSettings& settings);
    // "今天已查询 N 次" for the chosen service (the status line's tooltip too).
    static QString QueriesTodayText(const engine::ServiceSettings& settings);
    // Saves today's counts and refreshes the label (and the tooltip of
    // `tooltipTarget`, the window's status line); GUI thread.
    void RefreshQueriesToday();
    void SetTooltipTarget(QWidget* target) {
        tooltipTarget_ = target;
        RefreshQueriesToday();
    }

signals:
    // Another service (or 快递鸟 interface) was chosen and stored.
    void serviceChosen();

private:
    void KindChosen();
    void StartTest();
    QLineEdit* SecretField(QWidget* parent, const char* name, const QString& caption,
                           QLayout* into);
    // One field of a service's profile: a choice box, a number box or a text
    // field (dots for a secret), written to softset.ini as it changes.
    void BuildField(QWidget* part, QVBoxLayout* rows, const QString& service,
                    const engine::ServiceField& field);
    QWidget* FieldWidget(const char* iniKey) const;
    void HostEdited();
    // The signature or login, kept only when it has the shape the service
    // asks for; otherwise the message says why.
    void StoreChecked(const char* key, const QString& text);
    void Store(const char* key, const QString& text);
    QString Read(const char* key) const;

    QString settingsPath_;
    QLineEdit* host_;
    QLineEdit* sign_;
    QLineEdit* login_;
    QToolButton* showSign_;
    QLabel* message_;
    QComboBox* kind_;
    QWidget* defaultPart_;
    // Each other service's part, by key, and every field by INI key.
    std::vector<std::pair<QString, QWidget*>> parts_;
    std::vector<std::pair<QString, QWidget*>> fields_;
    QLineEdit* k100Customer_ = nullptr;
    QLineEdit* k100Key_ = nullptr;
    QLineEdit* kdnId_ = nullptr;
    QLineEdit* kdnKey_ = nullptr;
    QComboBox* kdnType_ = nullptr;
    QSpinBox* kdnCap_ = nullptr;
    QPushButton* test_;
    QLabel* testResult_;
    QLabel* today_;
    QWidget* tooltipTarget_ = nullptr;
};

}  // namespace quillo::ui
