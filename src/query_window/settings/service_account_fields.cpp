#include "query_window/settings/service_account_fields.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <thread>
#include <string>
#include <string_view>
#include <utility>

#include "engine/services/query_ledger.h"
#include "engine/services/registry.h"
#include "engine/query_worker.h"
#include "engine/service_checks.h"
#include "engine/service_probe.h"
#include "files/ini_file.h"
#include "query_window/settings/extra_switches.h"
#include "text/gbk_text.h"
#include "toolkit/qt_text.h"

namespace quillo::ui {
namespace {

constexpr const char* kHostKey = "service_host";
constexpr const char* kSignKey = "service_sign";
constexpr const char* kLoginKey = "service_login";
constexpr const char* kKindKey = "service_kind";
// Today's query counts survive a restart: the day they belong to and each count.
constexpr const char* kQueriesDayKey = "queries_day";
constexpr const char* kQueriesK100Key = "queries_k100";
constexpr const char* kQueriesKdnKey = "queries_kdn";

std::string ReadKey(const QString& path, const char* key) {
    return files::IniFile::ReadKey(path, key, key);
}

QWidget* Part(QWidget* parent, QVBoxLayout*& rows) {
    auto* part = new QWidget(parent);
    rows = new QVBoxLayout(part);
    rows->setContentsMargins(0, 0, 0, 0);
    return part;
}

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
    QVBoxLayout* sectionRows = panel.SectionLayout(SettingsSection::Account);

    kind_ = new QComboBox(section);
    kind_->setObjectName(QStringLiteral("service_kind"));
    kind_->setAccessibleName(QStringLiteral("跟踪服务"));
    // The services of the registry, in its order.
    for (const engine::ServiceProfile* profile : engine::ServiceRegistry::All()) {
        kind_->addItem(QString::fromUtf8(profile->displayName.c_str()),
                       QString::fromUtf8(profile->kind.Key().data(),
                                         static_cast<qsizetype>(profile->kind.Key().size())));
    }
    auto* kindCaption = new QLabel(QStringLiteral("跟踪服务"), section);
    kindCaption->setBuddy(kind_);
    sectionRows->addWidget(kindCaption);
    sectionRows->addWidget(kind_);

    QVBoxLayout* rows = nullptr;
    defaultPart_ = Part(section, rows);
    sectionRows->addWidget(defaultPart_);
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
    host_->setAccessibleName(QStringLiteral("服务地址"));
    sign_->setAccessibleName(QStringLiteral("签名"));
    login_->setAccessibleName(QStringLiteral("登录账号"));

    // Every other service: a part built from its profile's fields.
    for (const engine::ServiceProfile* profile : engine::ServiceRegistry::All()) {
        if (profile->kind == engine::ServiceKind::Default) continue;
        QVBoxLayout* partRows = nullptr;
        QWidget* part = Part(section, partRows);
        sectionRows->addWidget(part);
        const QString service = QString::fromUtf8(profile->displayName.c_str());
        parts_.push_back({QString::fromUtf8(profile->kind.Key().data(),
                                            static_cast<qsizetype>(profile->kind.Key().size())),
                          part});
        for (const engine::ServiceField& field : profile->fields) {
            BuildField(part, partRows, service, field);
        }
    }
    k100Customer_ = qobject_cast<QLineEdit*>(FieldWidget("k100_customer"));
    k100Key_ = qobject_cast<QLineEdit*>(FieldWidget("k100_key"));
    kdnId_ = qobject_cast<QLineEdit*>(FieldWidget("kdn_id"));
    kdnKey_ = qobject_cast<QLineEdit*>(FieldWidget("kdn_key"));
    kdnType_ = qobject_cast<QComboBox*>(FieldWidget("kdn_type"));
    kdnCap_ = qobject_cast<QSpinBox*>(FieldWidget("kdn_daily_cap"));

    test_ = new QPushButton(QStringLiteral("测试连接"), section);
    test_->setObjectName(QStringLiteral("testService"));
    test_->setAccessibleName(QStringLiteral("测试连接"));
    testResult_ = new QLabel(section);
    testResult_->setObjectName(QStringLiteral("testResult"));
    testResult_->setWordWrap(true);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test_);
    testRow->addWidget(testResult_, 1);
    sectionRows->addLayout(testRow);
    today_ = new QLabel(section);
    today_->setObjectName(QStringLiteral("queriesToday"));
    today_->setWordWrap(true);
    sectionRows->addWidget(today_);

    const int kindIndex = kind_->findData(Read(kKindKey));
    kind_->setCurrentIndex(kindIndex < 0 ? 0 : kindIndex);

    // Today's counts saved by an earlier start of the program.
    const std::string day = ReadKey(settingsPath_, kQueriesDayKey);
    engine::QueryLedger::Instance().LoadToday(engine::ServiceKind::Kuaidi100, day,
                                              Read(kQueriesK100Key).toInt());
    engine::QueryLedger::Instance().LoadToday(engine::ServiceKind::Kdniao, day,
                                              Read(kQueriesKdnKey).toInt());

    connect(kind_, &QComboBox::currentIndexChanged, this, [this] {
        Store(kKindKey, kind_->currentData().toString());
        KindChosen();
        emit serviceChosen();
    });
    connect(test_, &QPushButton::clicked, this, &ServiceAccountFields::StartTest);
    auto* refresh = new QTimer(this);
    connect(refresh, &QTimer::timeout, this, &ServiceAccountFields::RefreshQueriesToday);
    refresh->start(5000);
    KindChosen();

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

QLineEdit* ServiceAccountFields::SecretField(QWidget* parent, const char* name,
                                             const QString& caption, QLayout* into) {
    QLineEdit* field = Field(parent, name);
    field->setEchoMode(QLineEdit::Password);
    auto* show = new QToolButton(parent);
    show->setText(QStringLiteral("显示"));
    show->setCheckable(true);
    show->setAccessibleName(QStringLiteral("显示") + caption);
    auto* label = new QLabel(caption, parent);
    label->setBuddy(field);
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    row->addWidget(field, 1);
    row->addWidget(show);
    into->addWidget(label);
    static_cast<QVBoxLayout*>(into)->addLayout(row);
    connect(show, &QToolButton::toggled, this, [field, show](bool shown) {
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        show->setText(shown ? QStringLiteral("隐藏") : QStringLiteral("显示"));
    });
    return field;
}

QWidget* ServiceAccountFields::FieldWidget(const char* iniKey) const {
    for (const auto& [key, widget] : fields_) {
        if (key == QLatin1String(iniKey)) return widget;
    }
    return nullptr;
}

void ServiceAccountFields::BuildField(QWidget* part, QVBoxLayout* rows, const QString& service,
                                      const engine::ServiceField& field) {
    const QString caption = QString::fromUtf8(field.caption.c_str());
    const QString key = QString::fromUtf8(field.iniKey.c_str());
    const std::string iniKey = field.iniKey;
    const QString stored = Read(iniKey.c_str());
    const QString initial = stored.isEmpty() ? QString::fromUtf8(field.defaultValue.c_str()) : stored;
    QWidget* widget = nullptr;
    if (!field.choices.empty()) {
        auto* box = new QComboBox(part);
        for (const auto& [value, shown] : field.choices) {
            box->addItem(QString::fromUtf8(shown.c_str()), QString::fromUtf8(value.c_str()));
        }
        const int index = box->findData(initial);
        box->setCurrentIndex(index < 0 ? 0 : index);
        connect(box, &QComboBox::currentIndexChanged, this, [this, box, iniKey] {
            Store(iniKey.c_str(), box->currentData().toString());
            KindChosen();
            emit serviceChosen();
        });
        widget = box;
    } else if (field.minimum > 0) {
        auto* spin = new QSpinBox(part);
        spin->setRange(field.minimum, 1000000);
        bool ok = false;
        const int value = initial.toInt(&ok);
        spin->setValue(ok && value >= field.minimum ? value : field.minimum);
        connect(spin, &QSpinBox::valueChanged, this,
                [this, iniKey](int value) { Store(iniKey.c_str(), QString::number(value)); });
        widget = spin;
    } else {
        QLineEdit* edit = field.secret ? SecretField(part, iniKey.c_str(), caption, rows)
                                       : Field(part, iniKey.c_str());
        edit->setText(stored);
        const auto check = field.check;
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, iniKey, check] {
            if (!edit->isModified()) return;
            edit->setModified(false);
            const QString value = edit->text().trimmed();
            if (check != nullptr) {
                if (const std::string problem = check(toolkit::ToGbk(value)); !problem.empty()) {
                    message_->setText(QStringLiteral("未保存：") + toolkit::FromGbk(problem));
                    message_->show();
                    return;
                }
            }
            Store(iniKey.c_str(), value);
        });
        widget = edit;
    }
    widget->setObjectName(key);
    widget->setAccessibleName(service + caption);
    if (!field.secret || !field.choices.empty() || field.minimum > 0) {
        auto* label = new QLabel(caption, part);
        label->setBuddy(widget);
        rows->addWidget(label);
        rows->addWidget(widget);
    }
    fields_.push_back({key, widget});
}

void ServiceAccountFields::KindChosen() {
    const QString kind = kind_->currentData().toString();
    defaultPart_->setVisible(kind == QStringLiteral("default"));
    for (const auto& [key, part] : parts_) part->setVisible(key == kind);
    // The daily cap of a plan without one is not asked.
    if (kdnCap_ != nullptr && kdnType_ != nullptr) {
        kdnCap_->setEnabled(kdnType_->currentData().toString() == QStringLiteral("1002"));
    }
    testResult_->clear();
    RefreshQueriesToday();
}

void ServiceAccountFields::ReadOtherServices(const QString& path,
                                             engine::ServiceSettings& settings) {
    settings.kind = engine::ServiceKindFromKey(ReadKey(path, kKindKey));
    // Every field the chosen service's profile names, then the profile's
    // own reading of them.
    const engine::ServiceProfile& profile = engine::ServiceRegistry::Of(settings.kind);
    for (const engine::ServiceField& field : profile.fields) {
        std::string value = text::TrimSpaces(ReadKey(path, field.iniKey.c_str()));
        if (value.empty()) value = text::Gbk(field.defaultValue);
        settings.values[field.iniKey] = std::move(value);
    }
    for (const std::string& key : profile.hiddenKeys) {
        settings.values[key] = ReadKey(path, key.c_str());
    }
    if (profile.readFields) profile.readFields(settings);
}

QString ServiceAccountFields::QueriesTodayText(const engine::ServiceSettings& settings) {
    if (settings.kind == engine::ServiceKind::Default) return {};
    const int today = engine::QueryLedger::Instance().Today(settings.kind);
    const QString name =
        QString::fromUtf8(engine::ServiceRegistry::Of(settings.kind).displayName.c_str());
    const int cap = engine::QuotaRulesFor(settings).dailyCap;
    if (cap <= 0) return QStringLiteral("%1今天已查询 %2 次").arg(name).arg(today);
    return QStringLiteral("%1今天已查询 %2 次（每日上限 %3 次）").arg(name).arg(today).arg(cap);
}

void ServiceAccountFields::RefreshQueriesToday() {
    engine::ServiceSettings settings;
    ReadOtherServices(settingsPath_, settings);
    const QString shown = QueriesTodayText(settings);
    today_->setText(shown);
    today_->setVisible(!shown.isEmpty());
    if (tooltipTarget_ != nullptr) tooltipTarget_->setToolTip(shown);
}

void ServiceAccountFields::StartTest() {
    // Fields being edited count as they show.
    for (QLineEdit* field : {k100Customer_, k100Key_, kdnId_, kdnKey_, sign_, login_}) {
        if (field->isModified()) emit field->editingFinished();
    }
    engine::ServiceSettings settings;
    settings.host = ReadKey(settingsPath_, kHostKey);
    settings.sign = ReadKey(settingsPath_, kSignKey);
    settings.login = ReadKey(settingsPath_, kLoginKey);
    ReadOtherServices(settingsPath_, settings);
    test_->setEnabled(false);
    testResult_->setText(QStringLiteral("正在测试…"));
    QPointer<ServiceAccountFields> self(this);
    std::thread([self, settings] {
        const engine::ProbeResult result = engine::ProbeService(settings);
        const QString words = toolkit::FromGbk(result.words);
        QMetaObject::invokeMethod(
            qApp,
            [self, words] {
                if (!self) return;
                self->test_->setEnabled(true);
                self->testResult_->setText(words);
            },
            Qt::QueuedConnection);
    }).detach();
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
