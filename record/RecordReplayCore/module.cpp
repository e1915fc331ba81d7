// The recording core: event model, sessions and event processing.
