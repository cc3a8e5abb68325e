#pragma once

#include "moments.h"

#include <QStringList>

// A job of each moment as the command line orders it, for the checks every moment must pass (through
// the window's inputs, kept over a restart). A new moment does not build until it has its sample.
// program: a program that runs meanwhile.
inline QStringList momentSample(quorvane::jobrules::Mode mode, const QString &program)
{
    using quorvane::jobrules::Mode;
    switch (mode) {
    case Mode::OneTime: return {QStringLiteral("--at"), QStringLiteral("21:30")};
    case Mode::CountDown: return {QStringLiteral("--in"), QStringLiteral("90")};
    case Mode::Idle: return {QStringLiteral("--idle"), QStringLiteral("15")};
    case Mode::ProgramEnds: return {QStringLiteral("--when-ends"), program};
    case Mode::Quiet:
        return {QStringLiteral("--when-quiet"), QStringLiteral("processor"), QStringLiteral("--below"),
                QStringLiteral("20"),           QStringLiteral("--for"),     QStringLiteral("3")};
    }
    return {};
}

// The same with a latest clock time where the moment takes one.
inline QStringList momentSampleWithLatest(const quorvane::jobrules::MomentRow &row, const QString &program)
{
    QStringList sample = momentSample(row.mode, program);
    if (row.takesLatest) sample << QStringLiteral("--at") << QStringLiteral("23:45");
    return sample;
}
