/*
 * Keeps one process-wide hooks record; a set replaces every entry at once.
 */
#include "models/model_hooks.h"

namespace KXL {
namespace {

ModelHooks g_hooks;

}  // namespace

void ModelHooksSet(const ModelHooks& hooks) { g_hooks = hooks; }

const ModelHooks& ModelHooksGet() { return g_hooks; }

// A null ToonShading reads as off rather than being called.
bool ModelToonShading() { return g_hooks.ToonShading && g_hooks.ToonShading(); }

}  // namespace KXL
