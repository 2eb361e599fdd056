// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "pupilbox.h"

#include "layout.h"
#include "qtgeometry.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include <array>

namespace onkai {

namespace {

constexpr int kButtonPixelSize = 16;  // as the designed buttons' captions

struct Field {
    const char *caption;  // as the printed sheet's writing line has it
    const char *name;     // the field's object name
    // A pointer to member lets one loop fill the edits from a PupilName and another read them
    // back, with no code for each field.
    std::string PupilName::*part;
    std::size_t maxBytes;
};
// The order here is the order of the rows in the box, and an entry's index is also its edit's
// index in askPupilName.
constexpr std::array<Field, 4> kFields = {{
    {"年", "GradeEdit", &PupilName::grade, kMaxPupilShortBytes},
    {"組", "ClassEdit", &PupilName::group, kMaxPupilShortBytes},
    {"番", "NumberEdit", &PupilName::number, kMaxPupilShortBytes},
    {"名前", "NameEdit", &PupilName::name, kMaxPupilNameBytes},
}};

}  // namespace

QPushButton *addPupilButton(QWidget &window)
{
    // The window, as parent, owns the button and deletes it. Index 0 picks both the caption and
    // the place below, so the two must stay in step.
    auto *button = new QPushButton(QString::fromUtf8(layout::kClassButtonCaptions.at(0)), &window);
    button->setObjectName(QStringLiteral("PupilButton"));
    button->setToolTip(QStringLiteral("年・組・番・名前を入れる (この機械だけに残ります)"));
    QFont font(QString::fromUtf16(layout::kGothicFace));
    // A size in pixels keeps the caption in proportion to the fixed geometry, whatever the
    // screen's DPI.
    font.setPixelSize(kButtonPixelSize);
    button->setFont(font);
    button->setGeometry(toQRect(layout::kClassButtons.at(0)));
    // Inside a dialog a push button is auto-default unless told otherwise, and could then take the
    // Enter key.
    button->setAutoDefault(false);
    // Outside the designed tab cycle, as the file buttons are.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

std::optional<PupilName> askPupilName(QWidget &window, const PupilName &current)
{
    // The box lives on the stack although it has a parent: it is destroyed on return, and its
    // edits and buttons with it, so the pointers below must not outlive this call.
    QDialog box(&window);
    box.setObjectName(QStringLiteral("PupilBox"));
    box.setWindowTitle(QString::fromUtf8(layout::kClassButtonCaptions.at(0)));
    auto *form = new QFormLayout(&box);
    std::array<QLineEdit *, kFields.size()> edits{};
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        auto *edit = new QLineEdit(toQString(current.*kFields[i].part), &box);
        edit->setObjectName(QString::fromLatin1(kFields[i].name));
        form->addRow(QString::fromUtf8(kFields[i].caption), edit);
        edits.at(i) = edit;
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);

    // Used both for the check and for the result, so what was checked is what is returned. Spaces
    // around a text are dropped: " 3 " gives "3". The text becomes UTF-8, where one kanji usually
    // takes three bytes.
    const auto entry = [&edits] {
        PupilName pupil;
        for (std::size_t i = 0; i < kFields.size(); ++i)
            pupil.*kFields[i].part = edits.at(i)->text().trimmed().toStdString();
        return pupil;
    };
    // Runs on each change in any edit, over all four fields together: one bad field is enough to
    // disable OK.
    const auto check = [&] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(isPupilName(entry()));
    };
    for (QLineEdit *edit : edits)
        QObject::connect(edit, &QLineEdit::textChanged, &box, check);
    // textChanged has not fired for the texts the edits were built with, so OK's first state is
    // set by hand.
    check();
    // Cancel, Esc and closing the box all end here; nullopt lets the caller tell them from a name
    // whose fields were emptied.
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return entry();
}

}  // namespace onkai
