// SPDX-License-Identifier: GPL-3.0-or-later
#include "serials/serialspanel.h"

#include "serials/serialimport.h"
#include "serials/serialreadin.h"
#include "serials/serialreading.h"
#include "serials/serialwriting.h"

namespace serials {

SerialsPanel::SerialsPanel(const kit::FormContext &ctx, QObject *parent)
    : QObject(parent),
      reading_(new SerialReading(ctx, tables_, this)),
      writing_(new SerialWriting(ctx, tables_, this))
{
    new SerialImport(ctx, tables_, this);
    new SerialReadIn(ctx, this);
}

bool SerialsPanel::ReadSensorID()
{
    return reading_->ReadSensorID();
}

bool SerialsPanel::WriteSensorSerial()
{
    return writing_->WriteSensorSerial();
}

} // namespace serials
