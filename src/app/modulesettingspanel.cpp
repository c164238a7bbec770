// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/modulesettingspanel.h"

#include "modbus/requesttable.h"
#include "numbers/boxnumber.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <limits>

namespace app {

namespace {

// The operator's texts, translated in one context; the Chinese is the source text.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ModuleSettingsPanel)
};

struct Check {
    double low;
    double high;
    const char *message;
};

// In the order the operator is told about them; every failing one is shown.
constexpr Check kChecks[3] = {
    {1, 10, QT_TRANSLATE_NOOP("ModuleSettingsPanel", "模块通道数最大为1，最大为10，请检查后再保存")},
    {rtu::LowestAddress, rtu::WildcardAddress, QT_TRANSLATE_NOOP("ModuleSettingsPanel", "设备地址最小值为1，最大为250，请检查后再保存")},
    {1, 100, QT_TRANSLATE_NOOP("ModuleSettingsPanel", "一个通道最多接传感器数为100，最少为1，请检查后再保存")},
};

const char *const kBoxes[4] = {"txtChnnelNum", "txtDoADDress", "txtMaxofSensor", "txtModuleNum"};

} // namespace

ModuleSettingsPanel::ModuleSettingsPanel(const kit::FormContext &ctx, UserTable &users, QObject *parent)
    : QObject(parent), ctx_(ctx), users_(users)
{
    connect(kit::control<QPushButton>(ctx_.form, QStringLiteral("cmdSaveSet")), &QPushButton::clicked,
            this, &ModuleSettingsPanel::saveSettings);
}

void ModuleSettingsPanel::saveSettings()
{
    const QString systemTitle = Text::tr("系统提示");
    double typed[4] = {};
    for (int k = 0; k < 4; ++k) {
        const auto value =
            rtu::boxNumber(kit::control<QLineEdit>(ctx_.form, QString::fromLatin1(kBoxes[k]))->text());
        if (!value) {
            ctx_.prompt->show(systemTitle, Text::tr("模块设置的四个值都必须是数字，请检查后再保存"),
                              kit::PromptIcon::Warning);
            return;
        }
        typed[k] = *value;
    }
    bool passed = true;
    for (int k = 0; k < 3; ++k) {
        // The range holds for the typed number: 0.5 channels is refused, 1.9 accepted as 1.
        if (typed[k] < kChecks[k].low || typed[k] > kChecks[k].high) {
            ctx_.prompt->show(QString(), Text::tr(kChecks[k].message));
            passed = false;
        }
    }
    if (!passed)
        return;
    double values[4] = {};
    for (int k = 0; k < 4; ++k)
        values[k] = std::floor(typed[k]);
    // The reader at start keeps each value in 16 bits: a module count beyond them would make
    // the next start fail.
    if (values[3] < std::numeric_limits<qint16>::min() || values[3] > std::numeric_limits<qint16>::max()) {
        ctx_.prompt->show(systemTitle, Text::tr("模块总数必须在-32768到32767之间，请检查后再保存"),
                          kit::PromptIcon::Warning);
        return;
    }
    const rtu::ModuleSettings saved{qint16(values[0]), qint16(values[1]), qint16(values[2]),
                               qint16(values[3])};
    if (!writeModuleSettings(ctx_.files.settingsPath(QStringLiteral("ModSet.set")), saved)) {
        ctx_.prompt->show(systemTitle, Text::tr("设备初始设置保存失败，ModSet.set无法写入，请检查后再操作"),
                          kit::PromptIcon::Warning);
        return;
    }
    ctx_.prompt->show(systemTitle, Text::tr("设备初始设置保存成功"));
}

} // namespace app
