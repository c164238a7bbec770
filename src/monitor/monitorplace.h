// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// monitor.set: where the traffic monitor stood and how large it was, one line "x,y,w,h" CR LF,
// kept beside the other settings files. Qt Core only.

#include "files/filelayout.h"

#include <QRect>
#include <QString>
#include <optional>

namespace app {

// The file in the folder that holds comm.set.
QString monitorPlaceFile(const rtu::FileLayout &files);

// nullopt for a missing or unreadable file, or a first line that is not four whole numbers
// with a width and height above 0; a FIFO, a device or a folder in its place is never read,
// and *refused says what stood there.
std::optional<QRect> readWindowPlace(const QString &path, QString *refused = nullptr);
std::optional<QRect> parseWindowPlace(const QByteArray &content);

// Replaces the file whole (rtu::saveWhole); false when that fails.
bool writeWindowPlace(const QString &path, const QRect &place);

} // namespace app
