// The settings panel's section "服务账号": the tracking service's host, the
// account's signature and login, each written to softset.ini the moment its
// field is left ([service_host], [service_sign], [service_login]). The
// signature shows as dots until "显示" is pressed; a host that cannot
// serve, or a signature or login of the wrong shape, is refused with the
// reason, and softset.ini keeps the last good one.
#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QToolButton;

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

private:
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
};

}  // namespace quillo::ui
