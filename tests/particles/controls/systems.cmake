# The splash, spray, vortex and stream systems and the presets: records, emission, spawning and
# flights, drawn through the real layer.
vx_test(particles_controls_systems_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/splash_test.cpp ${CMAKE_CURRENT_LIST_DIR}/vortex_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/presets_test.cpp ${CMAKE_CURRENT_LIST_DIR}/system_pixels_test.cpp
  MODULES vx_particles_controls vx_player_layer)
vx_use_common_res(particles_controls_systems_tests)

# Scenes with each system played by the saver application, headless, and by the program under
# Xvfb.
vx_test(particles_systems_app_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/system_app_test.cpp
  MODULES vx_particles_controls vx_test_support)
vx_use_common_res(particles_systems_app_tests)
vx_x11_program_test(particles_systems_program_x11_tests system_program_x11_test.cpp)
