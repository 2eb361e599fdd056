#include "sequencerportoutput.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <QLoggingCategory>
#include <QRegularExpression>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>

namespace onkai {

Q_LOGGING_CATEGORY(lcPorts, "onkai.sound.ports", QtInfoMsg)

// Filled by RtMidi's error callback: from the moment the callback is set,
// RtMidi reports every problem here instead of printing or throwing.
struct SequencerErrorLog {
    bool failed = false;
    std::string last;
};

namespace {

constexpr quint8 kStatusFlag = 0x80;    // set in a status byte, clear in a data byte
constexpr quint8 kSystemStatus = 0xF0;  // statuses from here up are system messages
constexpr quint8 kByteMask = 0xFF;

// Bytes in a short message, status byte included, by the high nibble of a
// channel status (0x8n to 0xEn): program change and channel pressure carry
// one data byte, the rest two.
constexpr std::array<int, 7> kChannelMessageLength{3, 3, 3, 3, 2, 2, 3};
// The same for each system status 0xF0 to 0xFF; 0 marks a status that starts
// no complete short message (system exclusive, its end, the undefined ones).
constexpr std::array<int, 16> kSystemMessageLength{0, 2, 3, 2, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1};

constexpr int ShortMessageLength(quint8 status)
{
    if (status < kStatusFlag)
        return 0;
    if (status < kSystemStatus)
        return kChannelMessageLength.at((status - kStatusFlag) >> 4);
    return kSystemMessageLength.at(status - kSystemStatus);
}

constexpr const char *kOwnPortName = "out";  // this program's port on the system

void RouteJackMessage(const char *text)
{
    qCDebug(lcPorts, "libjack: %s", text);
}

void RouteAlsaMessage(const char *file, int line, const char *function, int err, const char *format,
                      ...)
{
    std::array<char, 512> text{};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    qCDebug(lcPorts, "alsa-lib %s:%d (%s): %s (error %d)", file, line, function, text.data(), err);
}

// libjack prints its complaints (no server, a server gone) from its own
// threads too, so its handlers stay routed for the rest of the run.
void RouteNativeMessages()
{
    static const bool routed = [] {
        jack_set_error_function(RouteJackMessage);
        jack_set_info_function(RouteJackMessage);
        snd_lib_error_set_handler(RouteAlsaMessage);
        return true;
    }();
    Q_UNUSED(routed);
}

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

RtMidi::Api ApiOf(SequencerPortOutput::System system)
{
    return system == SequencerPortOutput::System::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

QString SystemName(SequencerPortOutput::System system)
{
    return system == SequencerPortOutput::System::Jack ? QStringLiteral("JACK")
                                                       : QStringLiteral("ALSA");
}

void OnRtMidiError(RtMidiError::Type type, const std::string &text, void *log)
{
    auto *errors = static_cast<SequencerErrorLog *>(log);
    errors->failed = true;
    errors->last = text;
    qCDebug(lcPorts, "RtMidi (%d): %s", int(type), text.c_str());
}

// Makes RtMidi's client of system, reporting to errors from then on. Null
// when the system cannot be reached now, with the reason in errors.last.
std::unique_ptr<RtMidiOut> MakeClient(SequencerPortOutput::System system, const QString &clientName,
                                      SequencerErrorLog &errors)
{
    RouteNativeMessages();
    errors = {};
    std::unique_ptr<RtMidiOut> midi;
    CerrHold hold;
    try {
        midi = std::make_unique<RtMidiOut>(ApiOf(system), clientName.toStdString());
    } catch (const RtMidiError &error) {
        errors.failed = true;
        errors.last = error.getMessage();
        return nullptr;
    }
    // RtMidi falls back on another system when the one asked for is not
    // compiled in, and only warns when the JACK server does not answer.
    if (midi->getCurrentApi() != ApiOf(system)) {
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
    midi->setErrorCallback(OnRtMidiError, &errors);
    return midi;
}

// An RtMidi message without the "Class::function: " that starts it.
QString WithoutPlace(const std::string &message)
{
    QString text = QString::fromStdString(message).trimmed();
    static const QRegularExpression place(QStringLiteral("^\\w+::\\w+: "));
    text.remove(place);
    return text;
}

// Where RtMidi now lists portName, if it does.
std::optional<unsigned> IndexOf(RtMidiOut &midi, const std::string &portName)
{
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        if (midi.getPortName(i) == portName)
            return i;
    }
    return std::nullopt;
}

}  // namespace

SequencerPortOutput::SequencerPortOutput(System system, std::string portName, QString clientName)
    : system_(system),
      port_(std::move(portName)),
      clientName_(std::move(clientName)),
      errors_(std::make_unique<SequencerErrorLog>())
{
}

// midi_ goes before errors_, which its callback writes to.
SequencerPortOutput::~SequencerPortOutput() = default;

std::vector<SequencerPortOutput::Port> SequencerPortOutput::ListPorts(QStringList *unreachable)
{
    std::vector<Port> ports;
    for (System system : {System::AlsaSequencer, System::Jack}) {
        SequencerErrorLog errors;
        if (std::unique_ptr<RtMidiOut> midi = MakeClient(system, QStringLiteral("onkai"), errors)) {
            const unsigned count = midi->getPortCount();
            for (unsigned i = 0; i < count; ++i) {
                std::string name = midi->getPortName(i);
                if (!name.empty())
                    ports.push_back({system, std::move(name)});
            }
        }
        if (errors.failed && unreachable)
            unreachable->append(SystemName(system) + QStringLiteral(" (") +
                                WithoutPlace(errors.last) + QStringLiteral(")"));
    }
    return ports;
}

QString SequencerPortOutput::DisplayName(System system, const std::string &portName)
{
    return SystemName(system) + QStringLiteral(": ") + QString::fromStdString(portName);
}

QString SequencerPortOutput::name() const
{
    return DisplayName(system_, port_);
}

bool SequencerPortOutput::ensureClient()
{
    if (!midi_)
        midi_ = MakeClient(system_, clientName_, *errors_);
    return midi_ != nullptr;
}

bool SequencerPortOutput::portListed()
{
    return IndexOf(*midi_, port_).has_value();
}

int SequencerPortOutput::outputCount()
{
    return ensureClient() && portListed() ? 1 : 0;
}

MidiHandle SequencerPortOutput::openDefault()
{
    if (open_)
        return kHandle;
    if (!ensureClient())
        return 0;
    const std::optional<unsigned> index = IndexOf(*midi_, port_);
    if (!index)
        return 0;
    errors_->failed = false;
    midi_->openPort(*index, kOwnPortName);
    if (errors_->failed || !midi_->isPortOpen()) {
        midi_->closePort();
        return 0;
    }
    open_ = true;
    lost_ = false;
    return kHandle;
}

bool SequencerPortOutput::sendShort(MidiHandle handle, quint32 message)
{
    if (handle != kHandle || !open_ || lost_)
        return false;
    const std::array<unsigned char, 3> bytes{
        static_cast<unsigned char>(message & kByteMask),
        static_cast<unsigned char>((message >> 8) & kByteMask),
        static_cast<unsigned char>((message >> 16) & kByteMask)};
    const int length = ShortMessageLength(bytes[0]);
    if (length == 0)
        return false;
    for (int i = 1; i < length; ++i) {
        if (bytes.at(static_cast<size_t>(i)) & kStatusFlag)
            return false;
    }
    // The system accepts sends to a port that has gone without complaint, so
    // the port is looked for before each one.
    if (!portListed()) {
        lost_ = true;
        return false;
    }
    errors_->failed = false;
    midi_->sendMessage(bytes.data(), static_cast<size_t>(length));
    return !errors_->failed;
}

void SequencerPortOutput::close(MidiHandle handle)
{
    if (handle != kHandle || !open_)
        return;
    open_ = false;
    lost_ = false;
    midi_.reset();
}

}  // namespace onkai
