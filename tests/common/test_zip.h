#pragma once
// Zip archives for tests, as Word and OpenDocument files are made: each member stored as it is,
// or packed with Deflate.
#include <QByteArray>

#include <utility>
#include <vector>

enum class ZipPacking { kStored, kDeflate };

QByteArray Zip(const std::vector<std::pair<QByteArray, QByteArray>>& members,
               ZipPacking packing = ZipPacking::kStored);
