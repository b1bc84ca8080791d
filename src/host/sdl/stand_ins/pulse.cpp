// A stand-in for libpulse.so.0 with the functions SDL 2.26 is linked to, each answering 0 (null):
// SDL's PulseAudio output then finds no server. Built without the C and C++ libraries.
extern "C" {
long pa_channel_map_init_auto() { return 0; }
// In PulseAudio 0 means success here, so failure has to show through the null objects instead.
long pa_context_connect() { return 0; }
long pa_context_disconnect() { return 0; }
long pa_context_get_server_info() { return 0; }
long pa_context_get_sink_info_by_index() { return 0; }
long pa_context_get_sink_info_list() { return 0; }
long pa_context_get_source_info_by_index() { return 0; }
long pa_context_get_source_info_list() { return 0; }
long pa_context_get_state() { return 0; }
long pa_context_new() { return 0; }
long pa_context_set_subscribe_callback() { return 0; }
long pa_context_subscribe() { return 0; }
long pa_context_unref() { return 0; }
long pa_get_library_version() { return 0; }
long pa_mainloop_free() { return 0; }
long pa_mainloop_get_api() { return 0; }
long pa_mainloop_iterate() { return 0; }
// Read as a pointer, 0 is null: no main loop, which stops a caller that checks it before any
// connection.
long pa_mainloop_new() { return 0; }
long pa_mainloop_quit() { return 0; }
long pa_mainloop_run() { return 0; }
// As a PulseAudio operation state, 0 reads as still running, not done.
long pa_operation_get_state() { return 0; }
long pa_operation_unref() { return 0; }
long pa_stream_connect_playback() { return 0; }
long pa_stream_connect_record() { return 0; }
long pa_stream_disconnect() { return 0; }
long pa_stream_drop() { return 0; }
long pa_stream_get_state() { return 0; }
long pa_stream_new() { return 0; }
long pa_stream_peek() { return 0; }
long pa_stream_readable_size() { return 0; }
long pa_stream_set_write_callback() { return 0; }
long pa_stream_unref() { return 0; }
long pa_stream_write() { return 0; }
}
