/*
 * Passes the parent to QObject; requests and answers are the subclasses' work.
 */
#include "abstractonboardbackend.h"

using namespace Velmora;

AbstractOnboardBackend::AbstractOnboardBackend(QObject *parent)
    : QObject(parent)
{ }

AbstractOnboardBackend::~AbstractOnboardBackend() = default;
