#pragma once
// The application title: the short name that every message box without a caption of its own
// shows, and by which the running program is listed.

#include <QString>

// The product's full name, also the main window's caption.
inline const QString kProductName = QStringLiteral("Quillmark Converter Software");

// The title made from a product name: words are cut from the end, at least once, until at
// most 40 characters remain. A name without a blank keeps its first 40 characters.
QString ShortTitleOf(const QString& fullName);

// Stores ShortTitleOf(kProductName) as the application title.
void SetApplicationTitle();

// The stored application title; empty before SetApplicationTitle ran.
QString ApplicationTitle();
