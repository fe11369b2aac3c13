#pragma once
// The feedback and bug-report form. A stand-in until the form is built: an empty window.

#include <QWidget>

class FeedbackForm : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackForm(QWidget* parent = nullptr);
};
