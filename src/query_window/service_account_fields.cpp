#include "query_window/service_account_fields.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "engine/query_worker.h"
#include "query_window/extra_switches.h"
#include "files/ini_file.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

constexpr const char* kHostKey = "service_host";
constexpr const char* kSignKey = "service_sign";
constexpr const char* kLoginKey = "service_login";

QLineEdit* Field(QWidget* parent, const char* name) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    return field;
}

}  // namespace

ServiceAccountFields::ServiceAccountFields(ExtraSwitches& panel, QString settingsPath,
                                           QObject* parent)
    : QObject(parent), settingsPath_(std::move(settingsPath)) {
    QGroupBox* section = panel.Section(SettingsSection::Account);
    QVBoxLayout* rows = panel.SectionLayout(SettingsSection::Account);
    host_ = Field(section, "service_host");
    host_->setPlaceholderText(QStringLiteral("例如 https://tracking.example.com"));
    sign_ = Field(section, "service_sign");
    sign_->setEchoMode(QLineEdit::Password);
    login_ = Field(section, "service_login");
    showSign_ = new QToolButton(section);
    showSign_->setObjectName(QStringLiteral("showSign"));
    showSign_->setText(QStringLiteral("显示"));
    showSign_->setCheckable(true);
    message_ = new QLabel(section);
    message_->setObjectName(QStringLiteral("hostMessage"));
    message_->setWordWrap(true);
    message_->hide();

    const auto caption = [section](const QString& text, QLineEdit* buddy) {
        auto* label = new QLabel(text, section);
        label->setBuddy(buddy);
        return label;
    };
    rows->addWidget(caption(QStringLiteral("服务地址"), host_));
    rows->addWidget(host_);
    rows->addWidget(message_);
    rows->addWidget(caption(QStringLiteral("签名"), sign_));
    auto* signRow = new QHBoxLayout;
    signRow->setSpacing(2);
    signRow->addWidget(sign_, 1);
    signRow->addWidget(showSign_);
    rows->addLayout(signRow);
    rows->addWidget(caption(QStringLiteral("登录账号"), login_));
    rows->addWidget(login_);

    host_->setText(Read(kHostKey));
    sign_->setText(Read(kSignKey));
    login_->setText(Read(kLoginKey));

    connect(host_, &QLineEdit::editingFinished, this, &ServiceAccountFields::HostEdited);
    connect(sign_, &QLineEdit::editingFinished, this, [this] {
        if (sign_->isModified()) Store(kSignKey, sign_->text().trimmed());
        sign_->setModified(false);
    });
    connect(login_, &QLineEdit::editingFinished, this, [this] {
        if (login_->isModified()) Store(kLoginKey, login_->text().trimmed());
        login_->setModified(false);
    });
    connect(showSign_, &QToolButton::toggled, this, [this](bool shown) {
        sign_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        showSign_->setText(shown ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    });
}

QString ServiceAccountFields::HostProblem(const QString& host) {
    QString rest = host.trimmed();
    if (rest.isEmpty()) return QStringLiteral("服务地址不能为空");
    for (const QChar c : rest) {
        if (c.isSpace() || c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return QStringLiteral("服务地址不能含空格或控制字符");
        }
    }
    const qsizetype schemeEnd = rest.indexOf(QStringLiteral("://"));
    if (schemeEnd >= 0) {
        const QString scheme = rest.left(schemeEnd).toLower();
        if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
            return QStringLiteral("只支持 http:// 或 https:// 开头的地址");
        }
        rest = rest.mid(schemeEnd + 3);
    }
    while (rest.endsWith(QChar(u'/'))) rest.chop(1);
    if (rest.isEmpty()) return QStringLiteral("服务地址缺少主机名");
    if (rest.contains(QChar(u'/')) || rest.contains(QChar(u'?')) || rest.contains(QChar(u'#'))) {
        return QStringLiteral("服务地址只能是主机名和端口，不能带路径或参数");
    }
    if (rest.contains(QChar(u'@'))) return QStringLiteral("服务地址不能含用户名或密码（@）");
    QString name = rest;
    QString port;
    if (name.startsWith(QChar(u'['))) {  // [IPv6]:port
        const qsizetype close = name.indexOf(QChar(u']'));
        if (close < 0) return QStringLiteral("IPv6 地址缺少 ]");
        port = name.mid(close + 1);
        name = name.mid(1, close - 1);
        if (!port.isEmpty() && !port.startsWith(QChar(u':'))) {
            return QStringLiteral("主机名后只能跟 :端口");
        }
        port = port.mid(1);
        static const QRegularExpression ipv6(QStringLiteral("^[0-9A-Fa-f:.]+$"));
        if (!ipv6.match(name).hasMatch()) return QStringLiteral("IPv6 地址含有不允许的字符");
    } else {
        const qsizetype colon = name.indexOf(QChar(u':'));
        if (colon >= 0) {
            port = name.mid(colon + 1);
            name = name.left(colon);
            if (port.isEmpty()) return QStringLiteral("冒号后缺少端口号");
        }
        static const QRegularExpression hostName(
            QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-"
                           "Za-z0-9])?)*$"));
        if (name.isEmpty()) return QStringLiteral("服务地址缺少主机名");
        if (!hostName.match(name).hasMatch()) {
            return QStringLiteral("主机名“%1”含有不允许的字符（只能用字母、数字、- 和 .）")
                .arg(name);
        }
    }
    if (!port.isEmpty()) {
        bool ok = false;
        const int number = port.toInt(&ok);
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        if (!digits.match(port).hasMatch() || !ok || number < 1 || number > 65535) {
            return QStringLiteral("端口“%1”无效，应为 1–65535 之间的数字").arg(port);
        }
    }
    engine::ServiceSettings probe;
    probe.host = host.trimmed().toStdString();
    if (!engine::ServiceHostUsable(probe)) return QStringLiteral("无法用这个地址发出查询请求");
    return {};
}

void ServiceAccountFields::HostEdited() {
    if (!host_->isModified()) return;
    host_->setModified(false);
    const QString host = host_->text().trimmed();
    const QString problem = HostProblem(host);
    if (!problem.isEmpty()) {
        message_->setText(QStringLiteral("未保存：") + problem);
        message_->show();
        return;
    }
    message_->clear();
    message_->hide();
    Store(kHostKey, host);
}

void ServiceAccountFields::Store(const char* key, const QString& text) {
    files::IniFile::WriteKey(settingsPath_, key, key, toolkit::ToGbk(text));
}

QString ServiceAccountFields::Read(const char* key) const {
    return toolkit::FromGbk(files::IniFile::ReadKey(settingsPath_, key, key));
}

}  // namespace quillo::ui
