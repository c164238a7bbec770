#pragma once
// monitor.set: where the traffic monitor stood and how large it was, one line "x,y,w,h" CR LF,
// kept beside the other settings files. Qt Core only.

#include <QRect>
#include <QString>
#include <optional>

namespace app {

// The file in the folder that holds comm.set.
QString monitorPlaceFile(const QString &programDir);

// nullopt for a missing or unreadable file, or a first line that is not four whole numbers
// with a width and height above 0.
std::optional<QRect> readWindowPlace(const QString &path);
std::optional<QRect> parseWindowPlace(const QByteArray &content);

// Replaces the file through a temporary file and a rename; false when that fails.
bool writeWindowPlace(const QString &path, const QRect &place);

} // namespace app
