// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "rtmidiclient.h"

#include <QRegularExpression>

#include <iostream>
#include <sstream>

namespace onkai {

namespace {

// Keeps what is written to std::cerr for as long as it lives. RtMidi reports
// problems met while its objects are being built there, before an error
// callback can be set.
class CerrHold {
public:
    CerrHold() : saved_(std::cerr.rdbuf(held_.rdbuf())) {}
    ~CerrHold() { std::cerr.rdbuf(saved_); }
    CerrHold(const CerrHold &) = delete;
    CerrHold &operator=(const CerrHold &) = delete;

    std::string text() const { return held_.str(); }

private:
    std::ostringstream held_;
    std::streambuf *saved_;
};

RtMidi::Api apiOf(PortSystem system)
{
    return system == PortSystem::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

void onRtMidiError(RtMidiError::Type type, const std::string &text, void *log)
{
    auto *errors = static_cast<RtMidiErrorLog *>(log);
    errors->failed = true;
    errors->last = text;
    qCDebug(lcPorts, "RtMidi (%d): %s", int(type), text.c_str());
}

}  // namespace

std::unique_ptr<RtMidiOut> makeRtMidiClient(PortSystem system, const QString &clientName,
                                            RtMidiErrorLog &errors)
{
    routeNativeMessages();
    errors = {};
    std::unique_ptr<RtMidiOut> midi;
    CerrHold hold;
    try {
        midi = std::make_unique<RtMidiOut>(apiOf(system), clientName.toStdString());
    } catch (const RtMidiError &error) {
        errors.failed = true;
        errors.last = error.getMessage();
        return nullptr;
    }
    // RtMidi falls back on another system when the one asked for is not
    // compiled in, and only warns when the JACK server does not answer.
    if (midi->getCurrentApi() != apiOf(system)) {
        errors.failed = true;
        errors.last = "not supported by this RtMidi";
        return nullptr;
    }
    if (const std::string complaint = QString::fromStdString(hold.text()).trimmed().toStdString();
        !complaint.empty()) {
        errors.failed = true;
        errors.last = complaint;
        return nullptr;
    }
    midi->setErrorCallback(onRtMidiError, &errors);
    return midi;
}

QString withoutRtMidiPlace(const std::string &message)
{
    QString text = QString::fromStdString(message).trimmed();
    static const QRegularExpression place(QStringLiteral("^\\w+::\\w+: "));
    text.remove(place);
    return text;
}

std::optional<unsigned> rtMidiIndexOf(RtMidiOut &midi, const std::string &portName)
{
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (midi.getPortName(i) == portName)
            return i;
    }
    return std::nullopt;
}

}  // namespace onkai
