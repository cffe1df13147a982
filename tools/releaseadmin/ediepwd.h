// The change-password dialog: stores a new administrator password once it passes its checks.
#pragma once

#include <QDialog>

class Ui_ediepwd;

class ediepwd : public QDialog {
    Q_OBJECT

public:
    explicit ediepwd(QWidget* parent = nullptr);
    ~ediepwd() override;

protected:
    void changeEvent(QEvent* event) override;

private slots:
    void on_cancel_clicked();
    void on_ok_clicked();

private:
    QString refusal(const QString& newText, const QString& confirmation) const;

    Ui_ediepwd* ui;
};
