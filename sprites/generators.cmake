# The particle generators: the generator particle and its processes, the generator bases with
# their render object, and the concrete generators with their readers.
vx_module(vx_sprites_generators
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GenParticle.cpp ${CMAKE_CURRENT_LIST_DIR}/OriginParticle.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_ParticlesObj.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_ParticleGenerator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_TexParticleGenerator.cpp ${CMAKE_CURRENT_LIST_DIR}/VX_StaticGenerator.cpp
          ${CMAKE_CURRENT_LIST_DIR}/VX_RadialRays.cpp
  DEPS vx_player_layer vx_player_resources vx_player_view vx_scene_objects vx_scene_params
       vx_scene_geometry vx_scene_archive vx_d3dx9_effect vx_d3dx9_math vx_d3d9 vx_win32)
