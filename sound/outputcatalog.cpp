// SPDX-FileCopyrightText: 2026 onkai developers
// SPDX-License-Identifier: MIT
#include "outputcatalog.h"

#include "fluidsynthoutput.h"
#include "sequencerportoutput.h"

namespace onkai {

// Finds outputs by name, trying the embedded synthesizer before external ports. names() and
// create() clear unreachable_ before listPorts() refills it, so the reasons kept are those of the
// latest look.
OutputCatalog::OutputCatalog(Factory makeEmbedded) : makeEmbedded_(std::move(makeEmbedded))
{
    if (!makeEmbedded_)
        makeEmbedded_ = [] { return std::make_unique<FluidSynthOutput>(); };
}

QStringList OutputCatalog::names()
{
    QStringList result{QString::fromStdString(makeEmbedded_()->name())};
    unreachable_.clear();
    for (const SequencerPortOutput::Port &port : SequencerPortOutput::listPorts(&unreachable_))
        result.append(SequencerPortOutput::displayName(port.system, port.name));
    return result;
}

std::unique_ptr<MidiOut> OutputCatalog::create(const QString &text)
{
    std::unique_ptr<MidiOut> embedded = makeEmbedded_();
    // Every string contains the empty string, so empty text ends here, before any external system
    // is asked.
    if (QString::fromStdString(embedded->name()).contains(text, Qt::CaseInsensitive))
        return embedded;
    unreachable_.clear();
    // The loop variable is not const because the matching port's name is moved into the new
    // output.
    for (SequencerPortOutput::Port &port : SequencerPortOutput::listPorts(&unreachable_)) {
        if (SequencerPortOutput::displayName(port.system, port.name)
                .contains(text, Qt::CaseInsensitive))
            return std::make_unique<SequencerPortOutput>(port.system, std::move(port.name));
    }
    return nullptr;
}

}  // namespace onkai
