// SPDX-License-Identifier: GPL-3.0-or-later
#include "trend/trendseries.h"

#include "trend/trendparts.h"

namespace app {

using acquisition::Series;
using acquisition::SeriesKey;
using trendparts::pack;
using trendparts::Text;
using trendparts::unpack;

namespace {

// Builds a tree of addresses, channels and sensors from the series of a store and keeps the ticked
// sensors in the order of their ticking. Ticks from the mouse, tick() and tickFirstChannel() take
// one path: the box changes, itemChanged fires, and onItemChanged updates ticked_ and emits
// tickedChanged. While filling_ is set that path is shut, so building or clearing the tree reports
// no ticks.
constexpr int KeyRole = Qt::UserRole;
constexpr int SortRole = Qt::UserRole + 1;
enum Level : quint64 { Sensor = 1, Channel = 2, Address = 3 };

quint64 itemKey(quint64 level, SeriesKey k)
{
    // The level sits above the 32 bits of the packed key, because groups fill theirs up with
    // zeros: address 5, its channel 0 and sensor 0 of that channel share the key {5, 0, 0} and
    // differ only here.
    return level << 40 | pack(k);
}

// Children stay in number order as they come.
void insertSorted(QTreeWidgetItem *parent, QTreeWidget *tree, QTreeWidgetItem *item)
{
    const int order = item->data(0, SortRole).toInt();
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    int at = 0;
    while (at < count) {
        QTreeWidgetItem *other = parent ? parent->child(at) : tree->topLevelItem(at);
        // Stops at the first higher number: 5 among 1, 3 and 7 goes in at index 2.
        if (other->data(0, SortRole).toInt() > order)
            break;
        ++at;
    }
    if (parent)
        parent->insertChild(at, item);
    else
        tree->insertTopLevelItem(at, item);
}

QTreeWidgetItem *newItem(const QString &text, int order, quint32 key, bool leaf)
{
    auto *item = new QTreeWidgetItem(QStringList{text});
    item->setData(0, SortRole, order);
    item->setData(0, KeyRole, key);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable
                   | (leaf ? Qt::ItemFlags() : Qt::ItemFlags(Qt::ItemIsAutoTristate)));
    item->setCheckState(0, Qt::Unchecked);
    return item;
}

} // namespace

SeriesTree::SeriesTree(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("lstTrendSeries"));
    setHeaderLabel(Text::tr("曲线"));
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int) { onItemChanged(item); });
}

void SeriesTree::clearSeries()
{
    filling_ = true;
    ticked_.clear();
    items_.clear();
    clear();
    filling_ = false;
}

QTreeWidgetItem *SeriesTree::groupItem(int level, SeriesKey key, QTreeWidgetItem *parent,
                                       const QString &text, int order)
{
    // A reference into the hash: a missing item is a null entry here and is filled in below.
    // Nothing in between may add to items_, as a rehash would leave the reference dangling.
    QTreeWidgetItem *&item = items_[itemKey(quint64(level), key)];
    if (!item) {
        item = newItem(text, order, pack(key), false);
        insertSorted(parent, this, item);
    }
    return item;
}

void SeriesTree::addSeries(const acquisition::TrendStore &store)
{
    filling_ = true;
    for (const Series &s : store.series()) {
        const SeriesKey k = s.key;
        if (items_.contains(itemKey(Sensor, k)))
            continue;
        // Asked before groupItem makes the item. Only a new address is expanded, so one the
        // operator collapsed stays so when more series come.
        const bool newAddress = !items_.contains(itemKey(Address, {k.address, 0, 0}));
        QTreeWidgetItem *address = groupItem(Address, {k.address, 0, 0}, nullptr,
                                             Text::tr("地址 %1").arg(k.address), k.address);
        if (newAddress)
            address->setExpanded(true);
        QTreeWidgetItem *channel = groupItem(Channel, {k.address, k.channel, 0}, address,
                                             Text::tr("通道 %1").arg(k.channel), k.channel);
        auto *sensor = newItem(Text::tr("传感器 %1").arg(k.sensor), k.sensor, pack(k), true);
        insertSorted(channel, this, sensor);
        items_.insert(itemKey(Sensor, k), sensor);
        // A channel whose sensors are ticked shows its new sensor unticked, not half of a tick.
        if (channel->checkState(0) == Qt::Checked)
            channel->setCheckState(0, Qt::PartiallyChecked);
    }
    filling_ = false;
}

void SeriesTree::tick(const QList<SeriesKey> &keys, bool ticked)
{
    for (const SeriesKey &key : keys) {
        if (QTreeWidgetItem *item = items_.value(itemKey(Sensor, key)))
            item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
}

void SeriesTree::onItemChanged(QTreeWidgetItem *item)
{
    // Only sensors count, and they sit on the third level; a group's own box changes along with
    // its children.
    if (filling_ || item->childCount() > 0 || !item->parent() || !item->parent()->parent())
        return;
    const SeriesKey key = unpack(item->data(0, KeyRole).toUInt());
    const bool on = item->checkState(0) == Qt::Checked;
    const bool listed = ticked_.contains(key);
    if (on && !listed)
        ticked_.append(key);
    else if (!on && listed)
        ticked_.removeAll(key);
    else
        return;
    emit tickedChanged();
}

void SeriesTree::tickFirstChannel(int most)
{
    // An empty tree or an existing tick returns before autoTicked_ is set, so a later call can
    // still tick.
    if (autoTicked_ || !ticked_.isEmpty() || topLevelItemCount() == 0)
        return;
    autoTicked_ = true;
    QTreeWidgetItem *channel = topLevelItem(0)->child(0);
    if (!channel)
        return;
    QList<SeriesKey> keys;
    // With most at 16, a channel of 20 sensors gets its 16 lowest numbers ticked.
    for (int i = 0; i < channel->childCount() && keys.size() < most; ++i)
        keys << unpack(channel->child(i)->data(0, KeyRole).toUInt());
    tick(keys);
}

} // namespace app
