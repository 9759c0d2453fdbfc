#include "query_window/service_account_fields.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>
#include <string_view>
#include <utility>

#include "engine/query_worker.h"
#include "engine/service_checks.h"
#include "files/ini_file.h"
#include "query_window/extra_switches.h"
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
        if (sign_->isModified()) StoreChecked(kSignKey, sign_->text().trimmed());
        sign_->setModified(false);
    });
    connect(login_, &QLineEdit::editingFinished, this, [this] {
        if (login_->isModified()) StoreChecked(kLoginKey, login_->text().trimmed());
        login_->setModified(false);
    });
    connect(showSign_, &QToolButton::toggled, this, [this](bool shown) {
        sign_->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        showSign_->setText(shown ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    });
}

QString ServiceAccountFields::HostProblem(const QString& host) {
    // The run reads the host with the same parser before it asks.
    QString problem = toolkit::FromGbk(engine::ServiceHostProblem(toolkit::ToGbk(host.trimmed())));
    if (problem.isEmpty()) {
        engine::ServiceSettings probe;
        probe.host = toolkit::ToGbk(host.trimmed());
        if (!engine::ServiceHostUsable(probe)) {
            problem = QStringLiteral("无法用这个地址发出查询请求");
        }
    }
    return problem;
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

void ServiceAccountFields::StoreChecked(const char* key, const QString& text) {
    // A value of another shape would put more into the request than itself
    // (a "&" adds a parameter, a "#" cuts the rest off): not kept.
    const std::string value = toolkit::ToGbk(text);
    const std::string problem = std::string_view(key) == kSignKey
                                    ? engine::ServiceSignProblem(value)
                                    : engine::ServiceLoginProblem(value);
    if (!problem.empty()) {
        message_->setText(QStringLiteral("未保存：") + toolkit::FromGbk(problem));
        message_->show();
        return;
    }
    message_->clear();
    message_->hide();
    Store(key, text);
}

void ServiceAccountFields::Store(const char* key, const QString& text) {
    files::IniFile::WriteKey(settingsPath_, key, key, toolkit::ToGbk(text));
}

QString ServiceAccountFields::Read(const char* key) const {
    return toolkit::FromGbk(files::IniFile::ReadKey(settingsPath_, key, key));
}

}  // namespace quillo::ui
