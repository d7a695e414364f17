#pragma once
// Palettes as desktops give them, for the tests of colours taken from the
// palette: a dark one (qt6ct's "darker") and a nearly black one.
#include <QColor>
#include <QPalette>

// A dark palette as desktops give it (the colours of qt6ct's "darker").
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(0x42, 0x42, 0x45), base(0x3D, 0x3D, 0x3D), text(0xFF, 0xFF, 0xFF);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, QColor(0x4A, 0x49, 0x47));
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, QColor(0x42, 0x42, 0x45));
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Light, QColor(0x97, 0x97, 0x97));
        p.setColor(group, QPalette::Midlight, QColor(0x5E, 0x5C, 0x5B));
        p.setColor(group, QPalette::Dark, QColor(0x30, 0x2F, 0x2E));
        p.setColor(group, QPalette::Mid, QColor(0x4A, 0x49, 0x47));
        p.setColor(group, QPalette::Shadow, QColor(0x22, 0x20, 0x20));
        p.setColor(group, QPalette::Highlight, QColor(0x12, 0x60, 0x8A));
        p.setColor(group, QPalette::HighlightedText, QColor(0xF9, 0xF9, 0xF9));
    }
    return p;
}

// A very dark one, nearly black, with grey text.
inline QPalette BlackPalette() {
    QPalette p = DarkPalette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Base, QColor(0x12, 0x12, 0x12));
        p.setColor(group, QPalette::Text, QColor(0xC8, 0xC8, 0xC8));
    }
    return p;
}
