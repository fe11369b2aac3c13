#pragma once
// The legal dialog (form ui/LegalDialog.ui): our terms of use and the notices of the libraries
// the program uses. A new dialog for every opening, run modally and destroyed when it closes; it
// opens where the last one was left.

class QDialog;
class QWidget;

// Makes the dialog over parent, ready to run; links go to Util::openURL. The caller owns it.
QDialog* makeLegalDialog(QWidget* parent);
// Makes the dialog, runs it modally and destroys it.
void runLegalDialog(QWidget* parent);
