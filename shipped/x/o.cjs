/* Quillmark Converter Software: window skin (a Qt style sheet).
   Calm neutrals with one blue accent; window, frame and option backgrounds are the
   desktop's own button face, so they are left alone here. Fonts come from the window. */

QWidget {
    color: #1f2d3d;
}

QToolTip {
    color: #1f2d3d;
    background-color: #fffdf3;
    border: 1px solid #c8b878;
    padding: 4px;
}

QPushButton {
    color: #1f2d3d;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #e3e8ee);
    border: 1px solid #a6b0bc;
    border-radius: 4px;
    padding: 0 8px;
}
QPushButton:hover {
    border-color: #2f6fa8;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #ffffff, stop: 1 #e6eff8);
}
QPushButton:focus {
    border-color: #2f6fa8;
}
QPushButton:pressed {
    background-color: #d3e2f1;
}
QPushButton:disabled {
    color: #9aa3ad;
    background-color: #eceef1;
    border-color: #cbd0d6;
}

/* The one action that starts the work. */
QPushButton#PushButton2 {
    color: #ffffff;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #3b80c1, stop: 1 #255f98);
    border: 1px solid #1c4d7e;
}
QPushButton#PushButton2:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #4a8ccb, stop: 1 #2c69a4);
}
QPushButton#PushButton2:pressed {
    background-color: #22588d;
}

QTreeWidget {
    background-color: #ffffff;
    border: 1px solid #a6b0bc;
    border-radius: 3px;
    selection-background-color: #2f6fa8;
    selection-color: #ffffff;
}
QTreeWidget::item {
    padding: 2px 0;
}
QHeaderView {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f8f9fb, stop: 1 #e5e9ee);
    border: none;
    border-bottom: 1px solid #c4cbd4;
}
QHeaderView::section {
    color: #1f2d3d;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #f8f9fb, stop: 1 #e5e9ee);
    border: none;
    border-right: 1px solid #c4cbd4;
    border-bottom: 1px solid #c4cbd4;
    padding: 3px 4px;
}

QProgressBar {
    color: #1f2d3d;
    background-color: #ffffff;
    border: 1px solid #a6b0bc;
    border-radius: 4px;
    text-align: center;
}
QProgressBar::chunk {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #a9d0f0, stop: 1 #7cb5e4);
    border-radius: 3px;
}

QGroupBox {
    border: 1px solid #b8c1cc;
    border-radius: 5px;
    margin-top: 8px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    padding: 0 4px;
    color: #255f98;
}
QGroupBox#Frame3 {
    border: 1px solid #cdd4dc;
    border-radius: 4px;
    margin-top: 0;
}

QLineEdit {
    background-color: #ffffff;
    border: 1px solid #a6b0bc;
    border-radius: 3px;
    padding: 0 4px;
    selection-background-color: #2f6fa8;
    selection-color: #ffffff;
}
QLineEdit:focus {
    border-color: #2f6fa8;
}
QLineEdit:disabled {
    color: #8a939d;
    background-color: #f0f2f4;
    border-color: #cdd4dc;
}

QRadioButton {
    spacing: 6px;
}
QRadioButton:disabled {
    color: #9aa3ad;
}
